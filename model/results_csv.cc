#include "model/results_csv.h"

#include "records/number_format.h"

namespace sono {

std::string ResultsCsvText(const DesignState& d) {
  std::string out = "frequency_hz,response_db,max_spl_db,max_power_w,vent_flow\n";
  for (int i = 10; i < kResultSize; ++i) {
    out += ShortestNumber(d.FrequencyHz[i]) + "," + ShortestNumber(d.RelativeResponseDb[i]) + "," +
           ShortestNumber(d.MaxSplDb[i]) + "," + ShortestNumber(d.MaxInputPowerW[i]) + "," +
           ShortestNumber(d.VentFlow[i]) + "\n";
  }
  return out;
}

}  // namespace sono
