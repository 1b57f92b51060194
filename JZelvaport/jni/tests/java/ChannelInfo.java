// The channel page of an adapter port: its state (the setter records) and
// its channel list.
import java.util.ArrayList;

public class ChannelInfo {
  public int[] state;
  public ArrayList<Object> channels = new ArrayList<>();
  public void setChannelInfo(int current, int configured, int configuredState, int currentState, int available) {
    state = new int[] {current, configured, configuredState, currentState, available};
    Cases.onSetter(this);
  }
  public ArrayList<Object> getChannelList() { return channels; }
}
