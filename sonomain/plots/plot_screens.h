// The Bode plot and the excursion-limit plot.
#ifndef SONOMAIN_PLOTS_PLOT_SCREENS_H_
#define SONOMAIN_PLOTS_PLOT_SCREENS_H_

#include "sonomain/session/screen.h"

namespace sono {

Screen BodePlot(Session& s);
Screen ExcursionPlot(Session& s);

}  // namespace sono

#endif  // SONOMAIN_PLOTS_PLOT_SCREENS_H_
