public class CeeQCNInfo extends CeeSection {
  public CeeFeatureInfo feature;
  public int[] cnpv, ready;
  public CeeQCNInfo(CeeFeatureInfo feature, int[] cnpv, int[] ready) {
    this.feature = feature; this.cnpv = cnpv; this.ready = ready;
  }
  public CeeFeatureInfo getFeature() { return feature; }
}
