#include "SplitProcess_ImageRegion.hpp"
// The image-region file of variants 17 and 18; the readers over the records are in the header.

namespace QORAL {

using ZANO::Array;
using ZANO::JsonParser;
using ZANO::Set;
using ZANO::String;

using ZANO::operator""_u8;

namespace {

// The pose of a location: the translation after the rotation of its quaternion, and the inverse.
// An absent pose has the zero quaternion, whose rotation is the identity.
Array<ZANO::Matrix<double>, ZANO::ARGC<2>> location_pose(const JsonParser &location) {
    const JsonParser pose = location.child("pose"_u8);
    const JsonParser rotation = pose.child("rotation"_u8);
    const JsonParser translation = pose.child("translation"_u8);
    const Array<double, ZANO::ARGC<7>> values{
        rotation.child("x"_u8).value(0.0),    rotation.child("y"_u8).value(0.0),
        rotation.child("z"_u8).value(0.0),    rotation.child("w"_u8).value(0.0),
        translation.child("x"_u8).value(0.0), translation.child("y"_u8).value(0.0),
        translation.child("z"_u8).value(0.0)};
    return ConsistencyProc::matrix_and_inverse(ZANO::Matrix<double>::make_pose(values));
}

// Each location's visibles over the list of width bits: the positions that ids maps its ids to.
void read_visibles(const Array<JsonParser> &locations, const Set<std::int64_t> &ids, std::int64_t bits,
                   SkyboxProc::PANORAMAS &panoramas) {
    for (std::int64_t i = 0; i < locations.length(); i++) {
        const std::int64_t id = locations[i].child("id"_u8).value(i);
        NDS_mPanorama &panorama = panoramas[ids.map(id)];
        panorama.mVisibles = ZANO::BitSet<>(bits);
        ConsistencyProc::compute_read_array_from_json(locations[i].child("visibles"_u8).list(), ids,
                                                      panorama.mVisibles);
    }
}

// The checks of a location's id, group and subgroup.
struct LOCATION_CHECKS {
    void (*mIdValid)(std::int64_t id);
    void (*mGroupValid)(std::int64_t group);
    void (*mSubgroupValid)(std::int64_t subgroup);
};

// Appends the locations of one file, the second file (subdevice 1) with its rooms, and maps
// their ids to their list positions.
void read_locations(const Array<JsonParser> &locations, std::int64_t subdevice, const LOCATION_CHECKS &checks,
                    SkyboxProc::PANORAMAS &mPanorama1, Set<std::int64_t> &ids) {
    for (std::int64_t i = 0; i < locations.length(); i++) {
        const JsonParser &location = locations[i];
        const std::int64_t id = location.child("id"_u8).value(i);
        checks.mIdValid(id);
        const std::int64_t ix = mPanorama1.insert();
        ids.add(id, ix);
        // The uuid is matched as its bytes with the regions' ids and never becomes a path: it
        // takes no check of its text, as the uuids of the skybox variants, which name files, do.
        mPanorama1[ix].mName = location.child("uuid"_u8).value(ImageRegionProc::TEXT());
        dynamic_assert(!mPanorama1[ix].mName.empty ());
        mPanorama1[ix].mPose = location_pose(location);
        const std::int64_t group = location.child("group"_u8).value(std::int64_t(0));
        const std::int64_t subgroup = location.child("subgroup"_u8).value(std::int64_t(0));
        checks.mGroupValid(group);
        checks.mSubgroupValid(subgroup);
        mPanorama1[ix].mGroup = group;
        mPanorama1[ix].mSubgroup = subgroup;
        mPanorama1[ix].mDevice = i;
        mPanorama1[ix].mSubdevice = subdevice;
        if (subdevice == 1)
            mPanorama1[ix].mRoom = location.child("room"_u8).value(std::int64_t(0));
    }
}

} // namespace

void ImageRegionProc::read_vision_poses(const String<char> &working_path, SkyboxProc::PANORAMAS &mPanorama1,
                                        Set<std::int64_t> &mIdMappingSet1,
                                        Set<std::int64_t> &mIdMappingSet2) {
    ConsoleProc::info("CON_mPanorama_mExtrasVisionTxt");
    const String<char> first = String<char>::make(working_path, "extras/vision.txt");
    const String<char> second = String<char>::make(working_path, "extras/vision2.txt");
    const JsonParser vision = JsonParser::parse_file(ZANO::FileSystemProc::load_file(first).raw(), first);
    const JsonParser vision2 = JsonParser::load_file(second);
    const Array<JsonParser> list1 = vision.child("sweepLocations"_u8).list();
    const Array<JsonParser> list2 = vision2.child("sweepLocations"_u8).list();
    const std::int64_t bits = list1.length() + list2.length();
    mPanorama1 = SkyboxProc::PANORAMAS(bits);
    mIdMappingSet1 = Set<std::int64_t>(list1.length());
    mIdMappingSet2 = Set<std::int64_t>(list2.length());
    // The failure texts name registers of their own per file.
    read_locations(list1, 0,
                   {.mIdValid = [](std::int64_t r9x) { dynamic_assert(r9x >= 0); },
                    .mGroupValid = [](std::int64_t r14x) { dynamic_assert(r14x >= 0); },
                    .mSubgroupValid = [](std::int64_t r15x) { dynamic_assert(r15x >= 0); }},
                   mPanorama1, mIdMappingSet1);
    read_locations(list2, 1,
                   {.mIdValid = [](std::int64_t r16x) { dynamic_assert(r16x >= 0); },
                    .mGroupValid = [](std::int64_t r21x) { dynamic_assert(r21x >= 0); },
                    .mSubgroupValid = [](std::int64_t r22x) { dynamic_assert(r22x >= 0); }},
                   mPanorama1, mIdMappingSet2);
    read_visibles(list1, mIdMappingSet1, bits, mPanorama1);
    read_visibles(list2, mIdMappingSet2, bits, mPanorama1);
    mIdMappingSet1 = Set<std::int64_t>();
    mIdMappingSet2 = Set<std::int64_t>();
    mPanorama1.remap();
}

ZANO::JsonParser ImageRegionProc::load_regions(const ZANO::String<char> &working_path,
                                               const ZANO::Plain<ZANO::STRU8> &list) {
    const ZANO::String<char> path = ZANO::String<char>::make(working_path, "extras/image-ROI.json");
    ZANO::JsonParser ret = ZANO::JsonParser::parse_file(ZANO::FileSystemProc::load_file(path).raw(), path);
    for (const ZANO::JsonParser &element : ret.child(list).list())
        ZANO::FileSystemProc::check_utf8_name(path, element.child("panoId"_u8).value(TEXT()));
    return ret;
}

} // namespace QORAL
