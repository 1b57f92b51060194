// The DCB page of a port: the ten sections the get hands over, and the
// configured ones a set reads.
public class CnaCeeInfo {
  public CeeLLDPInfo lldp;
  public CeeDCBXInfo dcbx;
  public CeePFCInfo pfcActive, pfcConfig;
  public CeeTLVInfo[] tlvActive, tlvConfig;
  public CeePriorityGroup pgActive, pgConfig;
  public CeeQCNInfo qcnActive, qcnConfig;
  public int sets;
  public void setCnaCeeInfo(CeeLLDPInfo lldp, CeeDCBXInfo dcbx, CeePFCInfo pfcActive, CeePFCInfo pfcConfig,
                            CeeTLVInfo[] tlvActive, CeeTLVInfo[] tlvConfig, CeePriorityGroup pgActive,
                            CeePriorityGroup pgConfig, CeeQCNInfo qcnActive, CeeQCNInfo qcnConfig) {
    this.lldp = lldp; this.dcbx = dcbx; this.pfcActive = pfcActive; this.pfcConfig = pfcConfig;
    this.tlvActive = tlvActive; this.tlvConfig = tlvConfig; this.pgActive = pgActive; this.pgConfig = pgConfig;
    this.qcnActive = qcnActive; this.qcnConfig = qcnConfig;
    sets++;
  }
  public CeeLLDPInfo getLLDPObj() { return lldp; }
  public CeeDCBXInfo getDCBXObj() { return dcbx; }
  public CeePFCInfo getPfcActive() { return pfcActive; }
  public CeePFCInfo getPfcConfig() { return pfcConfig; }
  public CeeTLVInfo getTlvActive(int i) { return tlvActive[i]; }
  public CeeTLVInfo getTlvConfig(int i) { return tlvConfig[i]; }
  public CeeQCNInfo getQcnConfig() { return qcnConfig; }
  public CeePriorityGroup getPriorityGroupActive() { return pgActive; }
  public CeePriorityGroup getPriorityGroupConfig() { return pgConfig; }

  static CeeFeatureInfo f(int name) { return new CeeFeatureInfo(name, true, false, true, false, false); }
  static int[] none() { return new int[8]; }
  // A page with every section present and none modified.
  public static CnaCeeInfo blank() {
    CnaCeeInfo c = new CnaCeeInfo();
    c.lldp = new CeeLLDPInfo(true, false, true, false, true, false);
    c.dcbx = new CeeDCBXInfo(true, 1, 2, 3);
    c.pfcActive = new CeePFCInfo(f(0), none());
    c.pfcConfig = new CeePFCInfo(f(0), none());
    c.tlvActive = new CeeTLVInfo[15];
    c.tlvConfig = new CeeTLVInfo[15];
    for (int i = 0; i < 15; ++i) {
      c.tlvActive[i] = new CeeTLVInfo(f(2), 0, 0, none());
      c.tlvConfig[i] = new CeeTLVInfo(f(2), 0, 0, none());
    }
    c.pgActive = new CeePriorityGroup(f(1), new int[8][8], none(), none(), 8);
    c.pgConfig = new CeePriorityGroup(f(1), new int[8][8], none(), none(), 8);
    c.qcnActive = new CeeQCNInfo(f(3), none(), none());
    c.qcnConfig = new CeeQCNInfo(f(3), none(), none());
    return c;
  }
}
