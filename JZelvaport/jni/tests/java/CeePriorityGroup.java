public class CeePriorityGroup extends CeeSection {
  public CeeFeatureInfo feature;
  public int[][] matrix;
  public int[] pg15, bandwidth;
  public int maxGroups;
  public CeePriorityGroup(CeeFeatureInfo feature, int[][] matrix, int[] pg15, int[] bandwidth, int maxGroups) {
    this.feature = feature; this.matrix = matrix; this.pg15 = pg15; this.bandwidth = bandwidth;
    this.maxGroups = maxGroups;
  }
  public CeeFeatureInfo getFeature() { return feature; }
  public int[] getBandwidthList() { return bandwidth; }
  public int[][] getPriorityMatrix() { return matrix; }
  public int[] getPriorityGroup15() { return pg15; }
}
