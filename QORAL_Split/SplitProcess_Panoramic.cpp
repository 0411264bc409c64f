#include "SplitProcess_Panoramic.hpp"
// The bodies of the panoramic variants that need no record type of their own; the templates over
// the records are in the header.

namespace QORAL {

using ZANO::ARGC;
using ZANO::Array;
using ZANO::JsonParser;

using ZANO::operator""_u8;

Array<double, ARGC<3>> PanoramicProc::read_gain(const JsonParser &point) {
    const JsonParser awb = point.child("awb"_u8);
    return Array<double, ARGC<3>>{awb.child("Rgain"_u8).value(1.0), awb.child("Ggain"_u8).value(1.0),
                                  awb.child("Bgain"_u8).value(1.0)};
}

} // namespace QORAL
