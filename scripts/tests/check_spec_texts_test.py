#!/usr/bin/env python3
"""Cases of scripts/check-spec-texts: how literals are joined, how texts are
read from the description, how conversions compare, and its exit codes."""

import importlib.machinery
import importlib.util
import io
import os
import tempfile
import unittest
from contextlib import redirect_stdout, redirect_stderr

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check-spec-texts")
loader = importlib.machinery.SourceFileLoader("check_spec_texts", SCRIPT)
spec = importlib.util.spec_from_loader("check_spec_texts", loader)
cst = importlib.util.module_from_spec(spec)
loader.exec_module(cst)


class Literals(unittest.TestCase):
    CASES = [
        ("adjacent literals join", 'f("abc" "def");', ["abcdef"]),
        ("across lines and comments", 'f("ab" /* x "no" */\n  // "no"\n "cd");', ["abcd"]),
        ("a PRI macro joins as its letter", 'f("%08" PRIx32 " end");', ["%08x end"]),
        ("an identifier between ends the literal", 'f("a" X "b");', ["a", "b"]),
        ("escapes stay as written", r'f("a\n\"b\"\\");', [r'a\n\"b\"\\']),
        ("a quote in a character literal is no literal", "c = '\"'; s = \"x\";", ["x"]),
        ("digit separators", "n = 1'000'000; s = \"y\";", ["y"]),
        ("wide and UTF-16 prefixes", 'a = L"w"; b = u"x"; c = u8"y";', ["w", "x", "y"]),
        ("raw literal keeps its characters", 'a = R"(q"\\z)";', [r'q\"\\z']),
        ("raw literal with a delimiter", 'a = R"d(x)" y)d";', [r'x)\" y']),
        ("include names are literals too", '#include "base/Trace.h"\n', ["base/Trace.h"]),
    ]

    def test_cases(self):
        for name, source, expected in self.CASES:
            with self.subTest(name):
                self.assertEqual(cst.source_literals(source), expected)


class Forms(unittest.TestCase):
    def index(self, *literals):
        return cst.LiteralIndex(list(literals))

    def holds(self, index, text):
        return index.holds(*cst.spec_forms(text))

    def test_conversions_compare_by_kind(self):
        index = self.index(r"count=%08lx, name=%-12s, n=%u\n")
        for text, held in [(r"count=%x, name=%s, n=%d\n", True),
                           (r"count=%08X, name=%s, n=%d\n", False),   # upper-case hex is another text
                           (r"count=%d, name=%s, n=%d\n", False),     # hex is not decimal
                           (r"count=%x, name=%p, n=%d\n", False)]:
            with self.subTest(text):
                self.assertEqual(self.holds(index, text), held)

    def test_part_of_a_literal_is_held(self):
        index = self.index(r"\nERROR: NODA_init: status=%d\n")
        self.assertTrue(self.holds(index, "NODA_init: status=%d"))
        self.assertTrue(self.holds(index, "ROR: NODA"))
        self.assertFalse(self.holds(index, "NODA_init: ERROR"))

    def test_backslashes_written_once_or_as_escapes(self):
        index = self.index(r"\\\\.\\KvtRma%d", r"SYSTEM\\CurrentControlSet\\Services\\")
        self.assertTrue(self.holds(index, r"\\.\KvtRma%d"))
        self.assertTrue(self.holds(index, "SYSTEM\\CurrentControlSet\\Services\\"))
        self.assertTrue(self.holds(index, r"SYSTEM\\CurrentControlSet"))

    def test_universal_character_names_are_read(self):
        index = self.index(r"Solvanta Manager\u2122", r"x\U0001F600y")
        self.assertTrue(self.holds(index, "Solvanta Manager\u2122"))
        self.assertTrue(self.holds(index, "x\U0001F600y"))
        self.assertFalse(self.holds(index, "Solvanta Manager\u2123"))

    def test_a_text_wrapped_in_the_description(self):
        index = self.index("board %x DataCollectionActive", "Error=0x%8X")
        self.assertTrue(self.holds(index, "board %x\n   DataCollectionActive"))
        self.assertTrue(self.holds(index, "Error=\n0x%8X"))


class Description(unittest.TestCase):
    def test_texts_by_part_and_wrapped_lines(self):
        text = ('# Overview\nsays "one".\n' + cst.section_heading("3.101", "Trace") +
                '\ntrace "two" and "x\\" then\n"wrapped\n  text" end\n' +
                cst.section_heading("0.8", "Services") + '\n"three"\n')
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, cst.description_file("02"))
            with open(path, "w") as f:
                f.write(text)
            got = [(t.part, t.text) for t in cst.read_spec_piece(path, "02")]
        self.assertEqual(got, [("Overview", "one"), ("3.101", "two"), ("3.101", "x\\"),
                               ("3.101", "wrapped\n  text"), ("0.8", "three")])


class Program(unittest.TestCase):
    def run_check(self, spec_text, source, accepted=None, extra=()):
        with tempfile.TemporaryDirectory() as d:
            os.makedirs(os.path.join(d, "spec"))
            os.makedirs(os.path.join(d, "tree", "src"))
            os.makedirs(os.path.join(d, "tree", "src", "tests"))
            os.makedirs(os.path.join(d, "tree", "docs"))
            with open(os.path.join(d, "spec", cst.description_file("05")), "w") as f:
                f.write(spec_text)
            with open(os.path.join(d, "tree", "src", "a.cpp"), "w") as f:
                f.write(source)
            with open(os.path.join(d, "tree", "src", "tests", "a_test.cpp"), "w") as f:
                f.write('auto t = "only in a test";')
            if accepted is not None:
                with open(os.path.join(d, "tree", "docs", "spec-texts-accepted.txt"), "w") as f:
                    f.write(accepted)
            out, err = io.StringIO(), io.StringIO()
            with redirect_stdout(out), redirect_stderr(err):
                code = cst.main(["--spec", os.path.join(d, "spec"), "--tree", os.path.join(d, "tree"), *extra])
            return code, out.getvalue(), err.getvalue()

    SPEC = cst.section_heading("9.104", "Headers") + '\nwrites "UFI File Header" and "only in a test".\n'

    def test_an_absent_text_fails_the_check_and_is_named(self):
        code, out, _ = self.run_check(self.SPEC, 'p("UFI File Header");')
        self.assertEqual(code, 1)
        self.assertIn(cst.text_place("05", "9.104", 2) + ': "only in a test"', out)
        self.assertNotIn('"UFI File Header"', out)

    def test_an_accepted_text_passes_and_a_stale_line_is_reported(self):
        accepted = ('# why\n9.104 "only in a test" a text of the test harness\n'
                    '9.104 "gone" no longer quoted\n')
        code, out, _ = self.run_check(self.SPEC, 'p("UFI File Header");', accepted)
        self.assertEqual(code, 0)
        self.assertIn("1 absent on purpose", out)
        self.assertIn(cst.stale_line(3, "9.104", "gone"), out)

    def test_a_line_without_a_reason_is_refused(self):
        code, _, err = self.run_check(self.SPEC, 'p("UFI File Header");', '9.104 "only in a test"\n')
        self.assertEqual(code, 1)
        self.assertIn("spec-texts-accepted.txt:1:", err)

    def test_tests_count_only_when_asked(self):
        code, _, _ = self.run_check(self.SPEC, 'p("UFI File Header");', None, ["--include-tests"])
        self.assertEqual(code, 0)

    def test_an_unknown_piece_is_a_usage_error(self):
        code, _, err = self.run_check(self.SPEC, "", None, ["--piece", "7"])
        self.assertEqual(code, 2)
        self.assertIn("no piece 07", err)


if __name__ == "__main__":
    unittest.main()
