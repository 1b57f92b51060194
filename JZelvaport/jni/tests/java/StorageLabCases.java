// The configuration, storage and utility pages against the real library
// (the properties of LabCases; kvt.stage: the staged programs).
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

public final class StorageLabCases {
  static final String REPOSITORY = "C:\\Program Files\\Korvat\\SVManager\\Korvat Repository\\";
  static Wwn local() { return LabCases.wwn("kvt.wwn"); }
  static String colons(Wwn w) {
    StringBuilder s = new StringBuilder();
    for (int i = 0; i < 8; ++i) s.append(i == 0 ? "" : ":").append(String.format("%02x", w.bytes[i] & 0xFF));
    return s.toString();
  }
  static Path root() { return Paths.get(System.getenv("KVT_SYSTEM_ROOT")); }

  static DriverParam param(Wwn host, Wwn port, String name) {
    ArrayList<Object> list = new ArrayList<>();
    Cases.eq(0, Cases.jni.JniGetDriverParams(host, port, list, true), "driver parameters");
    for (Object o : list)
      if (((String) ((DriverParam) o).values[0]).equalsIgnoreCase(name)) return (DriverParam) o;
    throw new AssertionError("no " + name + " among " + list.size() + " parameters");
  }
  static long current(Wwn host, Wwn port, String name) { return (Long) param(host, port, name).values[1]; }

  static Wwn colonWwn(String property) {
    String[] parts = System.getProperty(property).split(":");
    Wwn w = new Wwn();
    for (int i = 0; i < 8; ++i) w.bytes[i] = (byte) Integer.parseInt(parts[i], 16);
    return w;
  }

  // The library reads at most the driver's first 64 entries: the page
  // shows them all, in order.
  public static void aLongTableIsTheLibrarysFirst64() {
    ArrayList<Object> list = new ArrayList<>();
    Cases.eq(0, Cases.jni.JniGetDriverParams(Cases.thisHost(), colonWwn("kvt.table300"), list, true), "status");
    Cases.eq(64, list.size(), "objects");
    for (int i = 0; i < 64; ++i)
      Cases.eq(String.format("Tune%02d", i), ((DriverParam) list.get(i)).values[0], "entry " + i);
  }

  public static void aSetParameterReadsBackOnThisHostAndThroughTheAgent() {
    for (Wwn[] at : new Wwn[][] {{Cases.thisHost(), local()}, {LabCases.agent(), LabCases.wwn("kvt.agent.wwn")}}) {
      DriverParam d = param(at[0], at[1], "QueueDepth");
      long low = (Long) d.values[3], high = (Long) d.values[4];
      long target = (Long) d.values[1] == low + 1 ? low + 2 : low + 1;
      Cases.check(target <= high, "range " + low + "-" + high);
      DriverParam set = new DriverParam();
      set.name = "QueueDepth";
      set.value = target;
      Cases.eq(0, Cases.jni.JniSetDriverParam(at[0], at[1], set, true), "set");
      Cases.eq(target, current(at[0], at[1], "QueueDepth"), "read back");
    }
  }

  public static void aSavedFileIsAppliedByTheCommandLine() throws Exception {
    ArrayList<Object> list = new ArrayList<>();
    list.add(new DriverParam("QueueDepth=41", true));
    list.add(new DriverParam("QueueDepth=9", false));
    list.add(new DriverParam("LinkTimeOut=51", true));
    Cases.eq(0, Cases.jni.JniSaveDriverParameters(REPOSITORY + "jni-saved.dpv", "kvtstor", "14.2.0.4", "12/28/2026",
                                                  list), "save");
    Cases.eq("kvtstor:::14.2.0.4", Cases.jni.JniValidateDpvFile(REPOSITORY + "jni-saved.dpv"), "check");
    Process p = new ProcessBuilder(Paths.get(System.getProperty("kvt.stage"), "Portcmd").toString(), "driverconfig",
                                   colons(local()), "jni-saved.dpv", "N").redirectErrorStream(true).start();
    String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
    Cases.eq(0, p.waitFor(), "Portcmd: " + out);
    Cases.check(out.contains("Success setting driver configuration parameters"), out);
    Cases.eq(41L, current(Cases.thisHost(), local(), "QueueDepth"), "QueueDepth");
    Cases.eq(51L, current(Cases.thisHost(), local(), "LinkTimeOut"), "LinkTimeOut");
  }

  public static void allWwnKindsOfALabPort() {
    WWNMgmtInfo info = new WWNMgmtInfo();
    int status = Cases.jni.JniReadWWN(Cases.thisHost(), local(), info, 99, true);
    Cases.eq(0, status, "status");
    Object[] v = info.read;
    Cases.eq(local().hex(), ((Wwn) v[0]).hex(), "the current port name is the port's");
    Cases.eq(((Wwn) v[0]).hex(), ((Wwn) v[6]).hex(), "volatile port name = current");
    Cases.eq(((Wwn) v[1]).hex(), ((Wwn) v[7]).hex(), "volatile node name = current");
  }

  public static void vportsCreatedExplicitlyAndAutomatically() {
    Wwn port = local();
    HbaAttributes npiv = new HbaAttributes();
    Cases.eq(0, Cases.jni.JniGetNpivSupport(Cases.thisHost(), port, npiv), "readiness");
    VportCreateInfo explicit = new VportCreateInfo();
    explicit.wwpn = new Wwn(0x28, 0xF1, 0, 0x1f, 0x2b, 0x3a, 0x5b, 0x71);
    explicit.wwnn = new Wwn(0x28, 0xF1, 0, 0x1f, 0x2b, 0x3a, 0x5b, 0x70);
    explicit.name = "jni explicit";
    Cases.eq(0, Cases.jni.JniCreateVport(Cases.thisHost(), port, explicit), "explicit create; readiness " +
             Arrays.toString(npiv.npiv));
    Cases.eq(0, explicit.wwpn.sets, "the WWPN holder is left");
    Cases.eq(1, explicit.wwnn.sets, "the WWNN holder is written");
    VportCreateInfo auto = new VportCreateInfo();
    auto.auto = true;
    auto.wwnn = new Wwn(0x28, 0xF2, 0, 0x1f, 0x2b, 0x3a, 0x5b, 0x70);
    auto.name = "jni auto";
    Cases.eq(0, Cases.jni.JniCreateVport(Cases.thisHost(), port, auto), "automatic create");
    Cases.eq(1, auto.wwpn.sets, "generated WWPN written");
    Cases.eq(1, auto.wwnn.sets, "WWNN written");
    Cases.check(!auto.wwpn.hex().equals("0000000000000000"), "a WWPN was generated");
    GenericInt count = new GenericInt();
    Cases.eq(0, Cases.jni.JniGetVportCount(Cases.thisHost(), port, count), "count");
    Cases.check(count.value >= 2, "vports " + count.value);
    VportInfo info = new VportInfo();
    Cases.eq(0, Cases.jni.JniGetVportInfo(Cases.thisHost(), port, explicit.wwpn, info), "attributes");
    Cases.eq("jni explicit", info.info[1], "name");
    Cases.eq(0, Cases.jni.JniDeleteVport(Cases.thisHost(), port, explicit.wwpn), "delete explicit");
    Cases.eq(0, Cases.jni.JniDeleteVport(Cases.thisHost(), port, auto.wwpn), "delete automatic");
  }

  static Path dumpFolder(Path root) {
    return root.resolve(Paths.get("drives", "c", "Program Files", "Korvat", "SVManager", "Dump"));
  }
  static List<String> filesOf(Path folder) throws Exception {
    List<String> names = new ArrayList<>();
    if (Files.isDirectory(folder))
      try (var files = Files.list(folder)) {
        files.filter(Files::isRegularFile).forEach(f -> names.add(f.getFileName().toString()));
      }
    return names;
  }

  public static void dumpFilesOfThisHostAndOfTheAgent() throws Exception {
    Cases.eq(0, Cases.jni.JniGenerateDump(Cases.thisHost(), local()), "a dump here");
    ArrayList<Object> here = new ArrayList<>();
    Cases.eq(0, Cases.jni.JniGetDumpFileNames(Cases.thisHost(), local(), here), "this host's names");
    Cases.check(!here.isEmpty(), "dump files");
    List<String> files = filesOf(dumpFolder(root()));
    Cases.eq(files.size(), here.size(), "every file of the folder");
    Cases.check(files.containsAll(here), here + " in " + files);

    Wwn agent = LabCases.agent(), agentPort = LabCases.wwn("kvt.agent.wwn");
    Cases.eq(0, Cases.jni.JniGenerateDump(agent, agentPort), "a dump on the agent's host");
    ArrayList<Object> there = new ArrayList<>();
    Cases.eq(0, Cases.jni.JniGetDumpFileNames(agent, agentPort, there), "the agent's names");
    Cases.check(filesOf(dumpFolder(Paths.get(System.getProperty("kvt.agent.root")))).containsAll(there), "its files");
    String fetched = (String) there.get(0);
    ArrayList<Object> wanted = new ArrayList<>(Arrays.asList(fetched, "no-such-a.dmp", "no-such-b.dmp"));
    StringBuffer failed = new StringBuffer();
    Cases.eq(-2, Cases.jni.JniGetDumpFiles(agent, agentPort, wanted, 3, failed), "two of three failing");
    Cases.eq("no-such-a.dmp\nno-such-b.dmp\n", failed.toString(), "the failed names");
    Cases.check(Files.exists(dumpFolder(root()).resolve(fetched)), "the fetched file here");
    failed.setLength(0);
    List<String> before = filesOf(dumpFolder(root()));
    Cases.eq(-2, Cases.jni.JniGetDumpFiles(agent, agentPort, new ArrayList<>(Arrays.asList("..\\x")), 1, failed),
             "a name that is not plain");
    Cases.eq("..\\x\n", failed.toString(), "named in the failure text");
    Cases.eq(before, filesOf(dumpFolder(root())), "nothing written");
    Cases.check(!Files.exists(dumpFolder(root()).getParent().resolve("x")), "nothing beside the folder");
  }

  public static void virtualMachineQueriesOfALocalAdapter() {
    Wwn h = Cases.thisHost(), p = local();
    VMHostInfo host = new VMHostInfo();
    Cases.eq(2, Cases.jni.JniGetVMHostInfo(h, p, host), "host");
    Cases.eq(0, host.syncs, "untouched");
    ArrayList<Object> list = new ArrayList<>();
    Cases.eq(2, Cases.jni.JniGetVMachineList(h, p, list), "list");
    Cases.eq(2, Cases.jni.JniGetVPortListFromVM(h, p, "vm", list), "vports");
    VMInfo info = new VMInfo();
    Cases.eq(2, Cases.jni.JniGetVMachineInfo(h, p, "vm", info), "machine");
    Cases.eq(0, list.size() + (info.values == null ? 0 : 1), "nothing filled");
    VportInfo vport = new VportInfo(p, new Wwn(0x28, 0, 0, 0, 0, 0, 0, 1));
    Cases.eq(null, Cases.jni.JniGetVMachineFromVPort(h, p, vport), "machine of a vport");
    Cases.eq(1, Cases.jni.JniGetVMachineInfoFromVPort(h, p, vport, info), "machine info of a vport");
  }

  public static void aPortEventIsWrittenToTheEventLog() throws Exception {
    Cases.eq(0, Cases.jni.JniSystemLog(Cases.thisHost(), local(), 0, "jni event text"), "status");
    Path log = root().resolve(Paths.get("eventlog", "Application.jsonl"));
    String upper = colons(local()).toUpperCase();
    String found = null;
    for (String line : Files.readAllLines(log))
      if (line.contains("jni event text")) found = line;
    Cases.check(found != null, "no event in " + log);
    Cases.check(found.contains(String.valueOf(0xC0000A07L)), "event id: " + found);
    Cases.check(found.contains("\"" + upper + "\",\"jni event text\",\"0\",\"OK\","), "texts: " + found);
  }

  static String portcmd(String... args) throws Exception {
    List<String> command = new ArrayList<>();
    command.add(Paths.get(System.getProperty("kvt.stage"), "Portcmd").toString());
    command.addAll(Arrays.asList(args));
    Process p = new ProcessBuilder(command).redirectErrorStream(true).start();
    String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
    Cases.eq(0, p.waitFor(), "Portcmd " + command + ": " + out);
    return out;
  }
  static String firstLine(String text) { return text.split("\n", 2)[0]; }

  // "xml" exactly is the XML report; anything else the flat tables, each as
  // the command line's exportsaninfo writes it.
  public static void aReportInEitherFormat() throws Exception {
    Path folder = Files.createTempDirectory(root(), "report");
    Path xml = folder.resolve("san.xml"), flat = folder.resolve("san.csv");
    Cases.eq(0, Cases.jni.JniGetReport(xml.toString(), "xml"), "xml");
    Cases.eq(0, Cases.jni.JniGetReport(flat.toString(), "XML"), "flat tables");
    String x = Files.readString(xml), f = Files.readString(flat);
    String upper = colons(local()).toUpperCase();
    Cases.check(x.contains("<Port PortWWN=\"" + upper + "\">"), "the port in the XML report");
    Cases.check(f.contains(upper) && !f.contains("<Port "), "the port in the flat tables");
    Cases.eq(firstLine(portcmd("exportsaninfo", "csv")), firstLine(f), "as exportsaninfo writes flat tables");
    Cases.check(x.startsWith("<?xml"), "an XML document");
    Cases.check(Cases.jni.JniGetReportingStatus() >= 0, "progress");
  }

  public static void theFeatureListAndSfpOfALabPort() {
    HbaFeature f = new HbaFeature();
    Cases.eq(0, Cases.jni.JniGetHbaFeatureList(Cases.thisHost(), local(), f), "feature list");
    Cases.eq(512, f.list.length, "entries");
    HbaDigitalDiagnostics d = new HbaDigitalDiagnostics();
    int status = Cases.jni.JniGetSffData(Cases.thisHost(), local(), d, true);
    Cases.check(status == 0 ? d.values != null : d.values == null, "status " + status);
  }
}
