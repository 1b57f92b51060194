import java.nio.charset.StandardCharsets;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardWatchEventKinds;
import java.nio.file.WatchService;

// Records its arguments (one a line) in the file KVT_SVM_RECORD names, then
// waits until "<that file>.go" exists.
public class Zelvaport {
  public static void main(String[] args) throws Exception {
    Path record = Paths.get(System.getenv("KVT_SVM_RECORD"));
    Path go = Paths.get(record + ".go");
    try (WatchService watch = FileSystems.getDefault().newWatchService()) {
      record.getParent().register(watch, StandardWatchEventKinds.ENTRY_CREATE);
      Path temp = Paths.get(record + ".part");
      Files.write(temp, String.join("\n", args).concat("\n").getBytes(StandardCharsets.UTF_8));
      Files.move(temp, record);
      while (!Files.exists(go)) watch.take().reset();
    }
  }
}
