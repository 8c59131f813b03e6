// 32-bit signed division lane by lane in double precision, for the kernels
// compiled once per instruction set (included after hwy/highway.h, once per
// target).

#if defined(MARSHOOK_MATH_SIMD_DIVIDE_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef MARSHOOK_MATH_SIMD_DIVIDE_LANES_INL_H_
#undef MARSHOOK_MATH_SIMD_DIVIDE_LANES_INL_H_
#else
#define MARSHOOK_MATH_SIMD_DIVIDE_LANES_INL_H_
#endif

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace marshook {
namespace HWY_NAMESPACE {

#if HWY_TARGET != HWY_SCALAR && HWY_HAVE_FLOAT64

// n / w truncated toward zero, lane by lane, for w >= 1. Both fit 32 bits,
// so both are exact doubles and the quotient is n / w correctly rounded:
// its error is at most |n / w| * 2^-53 < 1 / w, while a quotient that is not
// an integer lies at least 1 / w from every integer. Rounding therefore
// never carries it onto or past an integer, and truncating the double gives
// the integer quotient, as the 32-bit division does.
template <class D>
hwy::HWY_NAMESPACE::Vec<D> divideLanes(D d, hwy::HWY_NAMESPACE::Vec<D> n,
                                       hwy::HWY_NAMESPACE::Vec<D> w) {
  namespace hn = hwy::HWY_NAMESPACE;
  const hn::Half<D> dh;
  const hn::Rebind<double, decltype(dh)> df;
  const auto low =
      hn::Div(hn::PromoteTo(df, hn::LowerHalf(dh, n)), hn::PromoteTo(df, hn::LowerHalf(dh, w)));
  const auto high =
      hn::Div(hn::PromoteTo(df, hn::UpperHalf(dh, n)), hn::PromoteTo(df, hn::UpperHalf(dh, w)));
  return hn::Combine(d, hn::DemoteTo(dh, high), hn::DemoteTo(dh, low));
}

#endif

}  // namespace HWY_NAMESPACE
}  // namespace marshook
HWY_AFTER_NAMESPACE();

#endif
