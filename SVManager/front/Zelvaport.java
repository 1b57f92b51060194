// The front end's entry as the launcher carries it: the application itself
// is outside this tree, so main returns at once.
public class Zelvaport {
  public static void main(String[] args) {}
}
