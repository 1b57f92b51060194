// The maintenance reads and firmware pages against the real library (the
// properties of LabCases).
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;

public final class MaintenanceLabCases {
  static Path repository(String root) {
    return Paths.get(root, "drives", "c", "Program Files", "Korvat", "SVManager", "Korvat Repository");
  }

  public static void aFileSentToThisHostStaysAndToAnAgentArrives() throws Exception {
    Path local = repository(System.getenv("KVT_SYSTEM_ROOT"));
    Files.createDirectories(local);
    byte[] image = new byte[3000];
    for (int i = 0; i < image.length; ++i) image[i] = (byte) (i * 7);
    // The library keeps the name's base with blanks as underscores.
    Files.write(local.resolve("jni_test.all"), image);
    Cases.eq(0, Cases.jni.JniSendHBAFile(Cases.thisHost(), LabCases.wwn("kvt.wwn"), "jni test.all"), "this host");
    Path remote = repository(System.getProperty("kvt.agent.root"));
    Cases.check(!Files.exists(remote.resolve("jni_test.all")), "nothing sent for this host");
    Cases.eq(0, Cases.jni.JniSendHBAFile(LabCases.agent(), LabCases.wwn("kvt.agent.wwn"), "jni test.all"), "the agent");
    Cases.eq(image, Files.readAllBytes(remote.resolve("jni_test.all")), "the file in the agent's repository");
  }

  // The images the test program put in this host's repository: a program of
  // the lab port's family (version "2.30A0"), and the same with a header bit
  // flipped. The library waits for the adapter after the download: on the
  // fake clock that takes no time.
  public static void aFamilyImageVerifiesAndItsDownloadShowsOnTheAdapterPage() {
    String repository = "C:\\Program Files\\Korvat\\SVManager\\Korvat Repository\\";
    Wwn port = LabCases.wwn("kvt.wwn");
    Cases.eq(0, Cases.jni.JniVerifyFirmware(Cases.thisHost(), port, repository + "jni_fw.prg"), "the family's image");
    Cases.eq(195, Cases.jni.JniVerifyFirmware(Cases.thisHost(), port, repository + "jni_flipped.prg"), "a bit flipped");
    Object before = LabCases.adapter(Cases.thisHost(), port).values[11];
    Cases.check(!"2.30A0".equals(before), "the lab runs another version: " + before);
    Harness.fakeClock();
    Cases.eq(0, Cases.jni.JniDownloadFirmware(Cases.thisHost(), port, repository + "jni_fw.prg"), "download");
    Cases.eq("2.30A0", LabCases.adapter(Cases.thisHost(), port).values[11], "firmware version after the download");
  }

  public static void aMissingChipImageIs200() {
    Cases.eq(200, Cases.jni.JniVerifyOstrelFirmwareFile("C:\\no\\such\\chip.bin"), "missing chip image");
  }

  public static void thePciRegistersOfALabPort() {
    PciRegisters regs = new PciRegisters();
    Cases.eq(0, Cases.jni.JniReadPciRegisters(Cases.thisHost(), LabCases.wwn("kvt.wwn"), regs), "status");
    Cases.check((Integer) regs.values[0] != 0 && (Integer) regs.values[0] != 0xFFFF, "vendor id " + regs.values[0]);
    Cases.eq(63, ((int[]) regs.values[22]).length, "device-specific words");
  }

  public static void theLoopMapOfAPortWithItsLinkDownIsEmpty() {
    ArrayList<Object> list = new ArrayList<>();
    int status = Cases.jni.JniGetLoopMap(LabCases.agent(), LabCases.wwn("kvt.agent.down"), list);
    Cases.check(status != 0 || list.isEmpty(), "status " + status + ", " + list.size() + " entries");
  }
}
