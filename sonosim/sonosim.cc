#include "sonosim/sonosim.h"

#include "model/simulation.h"
#include "records/version.h"
#include "sonosim/design.h"
#include "sonosim/options.h"
#include "sonosim/output.h"

namespace sono {

int RunSonosim(const std::vector<std::string>& args, std::string* out, std::string* err) {
  out->clear();
  err->clear();
  auto fail = [err](const Status& status) {
    *err = "sonosim: " + status.message() + "\n";
    return kSonosimError;
  };
  SimOptions o;
  if (Status status = ParseSimOptions(args, &o); !status.ok()) return fail(status);
  if (o.help) {
    *out = SimHelpText();
    return 0;
  }
  if (o.version) {
    *out = std::string("sonosim (SONOBUILDER) ") + kSuiteVersion + "\n";
    return 0;
  }
  if (o.ideal && (o.sweep_vb || o.sweep_fb)) {
    return fail(Status::Error("--ideal prints the alignment alone; leave out --sweep-vb and --sweep-fb"));
  }
  DesignState d;
  if (Status status = PrepareDriver(o, &d); !status.ok()) return fail(status);
  if (o.ideal) {
    *out = o.json ? IdealJson(d) : IdealCsv(d);
    return 0;
  }
  if (o.sweep_vb || o.sweep_fb) {
    std::vector<SweepRow> rows;
    if (Status status = RunSweep(o, d, &rows); !status.ok()) return fail(status);
    *out = o.json ? SweepJson(rows) : SweepCsv(rows);
    return 0;
  }
  if (Status status = ChooseBox(o, o.vb_ft3, o.fb_hz, &d); !status.ok()) return fail(status);
  Simulate(d);
  *out = o.json ? ResultsJson(d) : ResultsCsv(d);
  return 0;
}

}  // namespace sono
