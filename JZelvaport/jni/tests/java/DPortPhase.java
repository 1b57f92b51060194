// One phase of a D_Port test as the bridge builds it.
public class DPortPhase {
  public final int phase, result, latency, localErrors, remoteErrors;
  public DPortPhase(int phase, int result, int latency, int localErrors, int remoteErrors) {
    this.phase = phase;
    this.result = result;
    this.latency = latency;
    this.localErrors = localErrors;
    this.remoteErrors = remoteErrors;
  }
}
