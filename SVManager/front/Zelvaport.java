// The front end's entry as the launcher carries it: the application itself
// is outside this tree, so main says so in one line and returns.
public class Zelvaport {
  public static void main(String[] args) {
    System.err.println("Solvanta Manager: the graphical front end is not part of this build; nothing to show.");
  }
}
