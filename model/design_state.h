// DesignState: the one record of sonomain. Settings are set at start and kept
// for the run; the per-design values are reset by StartNewDesign; everything
// else keeps its value until overwritten, so the previous design's entries
// are the next design's defaults. Field names are the system's own; numbers
// are single precision.
#ifndef MODEL_DESIGN_STATE_H_
#define MODEL_DESIGN_STATE_H_

#include <array>
#include <cstdint>
#include <string>

#include "records/driver_record.h"

namespace sono {

// Which entry prompts the next pass of the order/box/equalizer entry shows.
enum class EntryMode { FirstPass, ChangeEqualizer, ChangeBox, ChangeAll };

// The plot shown last, for the output menu's next choice.
enum class PlotKind { kNone, kBode, kExcursionLimit };

// Answers kept as typed: any number may stand in these fields, and what it
// means is decided by comparing it with these values.
constexpr float kDualStandard = 1;  // DualConfig: two drivers side by side
constexpr float kDualPushPull = 2;
constexpr float kDualIsobaric = 3;
constexpr float kWiringParallel = 1;  // DualWiring
constexpr float kWiringSeries = 2;
constexpr float kOpeningFromDatabase = 1;  // OpeningChoice
constexpr float kOpeningTypedIn = 2;

constexpr int kResultSize = 201;  // indexed by whole hertz 0..200
using ResultArray = std::array<float, kResultSize>;

struct DesignState {
  // --- Settings ------------------------------------------------------------
  std::string DatabaseFileSpec = "SPKRLIB";
  std::string DatabaseDirLabel = "(DOS Default)";
  float PromptColour = 10;
  float ChoicesColour = 14;
  float ListingColour = 3;
  float BackgroundColour = 0;
  float BorderColour = 0;

  // --- Per design, reset by StartNewDesign --------------------------------
  EntryMode Mode = EntryMode::ChangeAll;  // `EntryMode`
  bool DriverFromDatabase = false;
  bool AlignmentLoaded = false;  // the database driver's stored alignment
  std::string DriverMaker = "DRIVER";
  std::string DriverModel = "TEMPORARY";
  float DualConfig = kDualStandard;  // kDualStandard, kDualPushPull, kDualIsobaric

  // --- Kept from the opening menu -----------------------------------------
  float OpeningChoice = 0;

  // --- Driver parameters ---------------------------------------------------
  float Fs = 0;           // Hz
  float Qts = 0;
  float VasFt3 = 0;       // ft^3; all calculations use this
  float VasLiters = 0;    // only when typed in litres
  float Qes = 0;
  float Qms = 0;          // 0 when unknown
  float PowerRating = 0;  // W
  float XmaxIn = 0;       // in; all calculations use this
  float XmaxMm = 0;       // only when typed in mm
  float Re = 0;           // ohms
  float PistonDiameterIn = 0;
  std::string DriverComment;
  float DriverCount = 0;  // drivers in the box, 1 or 2
  float DualWiring = kWiringParallel;  // kWiringParallel, kWiringSeries

  // --- Derived driver quantities -------------------------------------------
  float RatedVoltage = 0;      // V
  float PressurePerVolt = 0;   // Pa at 1 m per volt
  float ExcursionPerVolt = 0;  // m per volt

  // --- Alignment values and their defaults ---------------------------------
  float SystemOrder = 0;  // 2, 3, 3.5, 4, 5, 6 (any value 2..6)
  float DefaultOrder = 0;
  float Vb = 0;           // ft^3
  float DefaultVb = 0;
  float Fb = 0;           // Hz
  float DefaultFb = 0;
  float DefaultFbOrder6 = 0;
  float EqDamping = 0;
  float DefaultEqDamping = 0;
  float EqFrequency = 0;  // Hz
  float DefaultEqFrequency = 0;
  float DefaultEqFrequencyOrder6 = 0;
  float IdealF3 = 0;      // Hz

  // --- Model values and results --------------------------------------------
  float LeakageQ = 0;
  float ComplianceRatio = 0;
  float TuningRatio = 0;
  float SqrtTuningRatio = 0;
  float CoefA1 = 0;
  float CoefA2 = 0;
  float CoefA3 = 0;
  float NormFrequency = 0;
  float EqFrequencyRatio = 0;
  float EqCornerHz = 0;
  float PeakVentFlow = 0;
  ResultArray FrequencyHz{};
  ResultArray RelativeResponseDb{};
  ResultArray MaxInputPowerW{};
  ResultArray MaxSplDb{};
  // Vent flow of the last run, per frequency (0 for closed boxes); kept for
  // the results file.
  ResultArray VentFlow{};

  // --- Plots ---------------------------------------------------------------
  PlotKind LastPlot = PlotKind::kNone;
  float HumpDb = 0;
  float Pmin = 1000;
  float SPLmax = 0;
  float ThreeDbPoint = 0;
  float TenDbPoint = 0;
  std::string ConfigLabel;  // ten blanks, "DUAL DRIVERS", "PUSH-PULL" or "ISOBARIC"

  // --- Listings and the database -------------------------------------------
  float RecordCount = 0;
  float ListedChoice = 0;
  int16_t RecordNumber = 0;
};

}  // namespace sono

#endif  // MODEL_DESIGN_STATE_H_
