// The physical constants and unit factors of the analysis, in SI units. Air
// density and speed of sound are the values that the pressure-per-volt and
// excursion-per-volt factors of the design model imply (their 753 and 0.3535
// come out of these two to four digits).
#ifndef MODEL_PHYSICS_CONSTANTS_H_
#define MODEL_PHYSICS_CONSTANTS_H_

namespace sono {

constexpr double kPi = 3.14159265358979323846;

constexpr double kAirDensityKgM3 = 1.18;
constexpr double kSpeedOfSoundMS = 345.0;
// rho0 c^2: the compliance of a volume V is V / kAirStiffnessPa.
constexpr double kAirStiffnessPa = kAirDensityKgM3 * kSpeedOfSoundMS * kSpeedOfSoundMS;

// Sound pressure levels are in dB re 20 micropascal.
constexpr double kReferencePressurePa = 20e-6;

constexpr double kFt3ToM3 = 0.0283168;
constexpr double kInToM = 0.0254;

}  // namespace sono

#endif  // MODEL_PHYSICS_CONSTANTS_H_
