// Unit factors and physical constants of the model, each named once. Some
// conversions exist twice on purpose: the screens convert with the factors
// their designs have always been made with, the file tools with exact ones,
// and a driver typed on one screen must give the numbers it always gave.
#ifndef MODEL_UNITS_H_
#define MODEL_UNITS_H_

namespace sono {

// Vas typed in litres on the entry screens and in sonosim: 1 / 28.3.
constexpr float kLitresToFt3 = 0.03533569f;
// Vas typed in litres on the database's store screen: that screen's own
// factor, kept so that a stored driver gets the value it always got.
constexpr float kStoreLitresToFt3 = 0.03531f;
// Xmax typed in mm, everywhere: 1 / 25.4.
constexpr float kMmToIn = 0.03937008f;

// The file tools: litres and mm of an imported list divided into the
// record's ft^3 and inches (the import's factor, eight digits); an export
// converts with the exact cubic foot, 0.3048^3 m^3.
constexpr double kLitresPerFt3 = 28.316846;
constexpr double kCubicMetresPerFt3 = 0.028316846592;
constexpr double kMmPerIn = 25.4;
constexpr double kMetresPerIn = 0.0254;

// Air, for the analysis, as the model's pressure and excursion factors imply them.
constexpr double kAirDensityKgM3 = 1.18;
constexpr double kSpeedOfSoundMS = 345;
// Sound pressure levels are in dB re 20 micropascal.
constexpr double kReferencePressurePa = 20e-6;

}  // namespace sono

#endif  // MODEL_UNITS_H_
