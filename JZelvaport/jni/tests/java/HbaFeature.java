// One feature value or the whole feature list of a port.
public class HbaFeature {
  public int value = -1;
  public int[] list;
  public HbaFeature() {}
  public void setHbaFeature(int v) { value = v; Cases.onSetter(this); }
  public void setHbaFeatureList(int[] l) { list = l; Cases.onSetter(this); }
}
