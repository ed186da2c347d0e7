// What a search of the response needs from a circuit: |H * E|^2 at a
// frequency, the system response times its equalizer or filters.
#ifndef MODEL_RESPONSE_CURVE_H_
#define MODEL_RESPONSE_CURVE_H_

namespace sono {

class ResponseCurve {
 public:
  virtual double ResponsePower(double f_hz) const = 0;

 protected:
  ~ResponseCurve() = default;
};

}  // namespace sono

#endif  // MODEL_RESPONSE_CURVE_H_
