public class CeePFCInfo extends CeeSection {
  public CeeFeatureInfo feature;
  public int[] priorities;
  public CeePFCInfo(CeeFeatureInfo feature, int[] priorities) { this.feature = feature; this.priorities = priorities; }
  public CeeFeatureInfo getFeature() { return feature; }
  public int[] getPriorityList() { return priorities; }
}
