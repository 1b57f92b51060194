// Lists from the front end hold Objects: every native that walks one, given
// an element of another class (a text or a number where its page expects a
// driver parameter, a boot device, a channel, a port or function of a
// configuration, a dump name), answers its page's status for an entry it
// cannot use and sends nothing. Run with -Xcheck:jni and, in the sanitizer
// build, with the sanitizers.
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.function.Function;

public final class ArgumentCases {
  static Wwn h() { return Cases.thisHost(); }
  static Wwn p() { return Cases.port(); }

  // One native that walks a list: the call with 'intruder' in the list, its
  // status, and what it would have sent (none of it may be).
  static final class Row {
    final String name;
    final int status;
    final List<Object> intruders;
    final Function<Object, Integer> call;
    final Function<Object, Boolean> sentNothing;
    Row(String name, int status, List<Object> intruders, Function<Object, Integer> call,
        Function<Object, Boolean> sentNothing) {
      this.name = name;
      this.status = status;
      this.intruders = intruders;
      this.call = call;
      this.sentNothing = sentNothing;
    }
  }

  static boolean noCall(String operation) { return Cases.calls(operation).isEmpty(); }

  static Path savedFile;

  static List<Row> rows() throws Exception {
    final List<Object> both = Arrays.asList("a text", Integer.valueOf(7));
    Path dir = DriverParamCases.dir();
    return Arrays.asList(
        new Row("JniSaveDriverParameters", MgmtcoreJni.ERROR_JNI_METHOD_INVOKE, both, x -> {
          savedFile = dir.resolve("wrong.dpv");
          ArrayList<Object> list = DriverParamCases.params("a=1", true, "b=2", true);
          list.add(1, x);
          return Cases.jni.JniSaveDriverParameters(savedFile.toString(), "kvtfc", "1", "d", list);
        }, x -> !Files.exists(savedFile)),
        new Row("JniSetBootParams", MgmtcoreJni.ERROR_JNI_METHOD_INVOKE, both, x -> {
          BootParams b = new BootParams();
          b.devices.set(3, x);
          return Cases.jni.JniSetBootParams(h(), p(), b, 0);
        }, x -> noCall("RM_SetBootParamsX86")),
        new Row("JniGetBootParams", MgmtcoreJni.ERROR_JNI_METHOD_INVOKE, both, x -> {
          Cases.answer("RM_GetBootParamsX86", 0, BootCases.x86());
          BootParams b = new BootParams();
          b.devices.set(2, x);
          return Cases.jni.JniGetBootParams(h(), p(), b, 0);
        }, x -> noCall("RM_SetBootParamsX86")),
        new Row("JniGetDumpFiles", MgmtcoreJni.ERROR_JNI_OBJECT_ALLOC,
                Arrays.asList(Integer.valueOf(7), new StringBuilder("a builder")), x -> {
          ArrayList<Object> names = new ArrayList<>(Arrays.asList("a", x, "c"));
          return Cases.jni.JniGetDumpFiles(h(), p(), names, 3, new StringBuffer());
        }, x -> noCall("RM_GetDumpFile")),
        new Row("JniSetChannelInfo", MgmtcoreJni.ERROR_JNI_METHOD_INVOKE, both, x -> {
          ChannelCases.twoChannels();
          ChannelInfo info = ChannelCases.wanted(ChannelEntry.of(0, 1, 1, 10, 20, 15, 60));
          info.channels.add(x);
          return Cases.jni.JniSetChannelInfo(h(), p(), info, 1, false);
        }, x -> noCall("RM_SetChannelMgmtPortInfo")),
        new Row("JniSetAdapterConfigInfo (a port)", MgmtcoreJni.ERROR_JNI_METHOD_INVOKE, both, x -> {
          Cases.answer("RM_GetAdapterPortConfig", 0, AdapterConfigCases.config().bytes());
          AdapterConfigInfo info = new AdapterConfigInfo();
          info.reboot.ports.add(x);
          return Cases.jni.JniSetAdapterConfigInfo(h(), p(), info);
        }, x -> noCall("RM_SetAdapterPortConfig")),
        new Row("JniSetAdapterConfigInfo (a function)", MgmtcoreJni.ERROR_JNI_METHOD_INVOKE, both, x -> {
          Cases.answer("RM_GetAdapterPortConfig", 0, AdapterConfigCases.config().bytes());
          AdapterConfigInfo info = new AdapterConfigInfo();
          PortConfig port = new PortConfig();
          port.functions.add(FunctionConfig.of(3, false));
          port.functions.add(x);
          info.reboot.ports.add(port);
          return Cases.jni.JniSetAdapterConfigInfo(h(), p(), info);
        }, x -> noCall("RM_SetAdapterPortConfig")));
  }

  public static void anElementOfAnotherClassIsRefusedAndNothingIsSent() throws Exception {
    for (Row row : rows()) {
      for (Object intruder : row.intruders) {
        Harness.reset();
        String what = row.name + " with a " + intruder.getClass().getSimpleName();
        Cases.eq(row.status, row.call.apply(intruder), what);
        Cases.check(row.sentNothing.apply(intruder), what + ": nothing sent, got " + Cases.calls());
      }
    }
  }
}
