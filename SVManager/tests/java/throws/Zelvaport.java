// A front end whose main throws.
public class Zelvaport {
  public static void main(String[] args) {
    throw new IllegalStateException("front end failed to start");
  }
}
