/* A check, not part of the product: with this file both the Linux and the
   Windows build take their single-precision maths from the double-precision
   functions, rounded to float. glibc's and MinGW's float functions differ in
   the last bit for many arguments, while their double results, rounded to
   float, practically never do; renders that then agree bit for bit show that
   the C runtimes' float maths are the only difference between the builds.
   Hidden, so that a loaded module binds to these and not to the host's. */
#include <math.h>

#if defined(__ELF__)
 #define SAME_MATHS __attribute__((visibility("hidden")))
#else
 #define SAME_MATHS
#endif

#define ONE_ARG(name, fn) SAME_MATHS float name (float x) { return (float) fn ((double) x); }
#define TWO_ARGS(name, fn) SAME_MATHS float name (float x, float y) { return (float) fn ((double) x, (double) y); }

ONE_ARG (tanhf, tanh)
ONE_ARG (sinhf, sinh)
ONE_ARG (coshf, cosh)
ONE_ARG (expf, exp)
ONE_ARG (exp2f, exp2)
ONE_ARG (expm1f, expm1)
ONE_ARG (logf, log)
ONE_ARG (log10f, log10)
ONE_ARG (log2f, log2)
ONE_ARG (log1pf, log1p)
ONE_ARG (sinf, sin)
ONE_ARG (cosf, cos)
ONE_ARG (tanf, tan)
ONE_ARG (asinf, asin)
ONE_ARG (acosf, acos)
ONE_ARG (atanf, atan)
ONE_ARG (cbrtf, cbrt)
TWO_ARGS (powf, pow)
TWO_ARGS (atan2f, atan2)
TWO_ARGS (hypotf, hypot)
