// An archive without the front end's class.
public class Other {
  public static void main(String[] args) {}
}
