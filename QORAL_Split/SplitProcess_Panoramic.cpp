#include "SplitProcess_Panoramic.hpp"
// The bodies of the panoramic variants that need no record type of their own; the templates over
// the records are in the header.

namespace QORAL {

using ZANO::ARGC;
using ZANO::Array;
using ZANO::JsonParser;
using ZANO::Plain;
using ZANO::STRU8;

using ZANO::operator""_u8;

// ---------------------------------------------------------------------------------------------
// The capture reader

void PanoramicProc::read_pose(const JsonParser &point, PANORAMA_VIEW &view) {
    const Plain<STRU8> axes[] = {"x"_u8, "y"_u8, "z"_u8};
    const JsonParser pos = point.child("pos"_u8);
    const JsonParser euler = point.child("euler"_u8);
    for (std::int64_t k = 0; k < 3; k++) {
        view.mPos[k] = pos.child(axes[k]).value(0.0);
        view.mEuler[k] = euler.child(axes[k]).value(0.0);
    }
    view.mRoom = point.child("room"_u8).value(std::int64_t(-1));
}

Array<double, ARGC<3>> PanoramicProc::read_gain(const JsonParser &point) {
    const JsonParser awb = point.child("awb"_u8);
    return Array<double, ARGC<3>>{awb.child("Rgain"_u8).value(1.0), awb.child("Ggain"_u8).value(1.0),
                                  awb.child("Bgain"_u8).value(1.0)};
}

// ---------------------------------------------------------------------------------------------
// The bodies

void PanoramicProc::write_floor_entry(TaskFileWriter &writer, const std::int64_t &id,
                                      const std::int64_t &subgroup, const TEXT &name) {
    writer.open_element();
    writer.integer_member("id", id);
    writer.integer_member("subgroup", subgroup);
    writer.text_member("name", name);
    writer.close_object();
}

// The group of a capture without floors, in the form the floor stage has always been given it:
// a blank after each colon.
void PanoramicProc::write_default_floor(TaskFileWriter &writer) {
    writer.open_element();
    writer.line("\"id\": 0");
    writer.line("\"subgroup\": 0");
    writer.line("\"name\": \"floor_0\"");
    writer.close_object();
}

} // namespace QORAL
