public class CeeTLVInfo extends CeeSection {
  public CeeFeatureInfo feature;
  public int selector, id;
  public int[] priorities;
  public CeeTLVInfo(CeeFeatureInfo feature, int selector, int id, int[] priorities) {
    this.feature = feature; this.selector = selector; this.id = id; this.priorities = priorities;
  }
  public CeeFeatureInfo getFeature() { return feature; }
  public int getProtocolSelector() { return selector; }
  public int getProtocolId() { return id; }
  public int[] getPriorityList() { return priorities; }
}
