// The layouts of the split's records: members in their order and nothing between or after them,
// and the member types other code relies on. A variant's record derives from one of these and adds
// nothing, so each row holds the record of every variant that derives from it.
#include "SplitProcess_Depth.hpp"
#include "SplitProcess_ImageRegion.hpp"
#include "SplitProcess_Reconstructed.hpp"
#include "split_testing.hpp"

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using QORAL::DepthProc;
using QORAL::ImageRegionProc;
using QORAL::PanoramicProc;
using QORAL::ReconstructedProc;
using QORAL::SkyboxProc;
using QORAL::SplitToolkit;

// One row entry per member. The numbers are copied out of a temporary measuring object, so they
// stay valid after that object is gone.
struct MEMBER {
    // Signed because it comes from subtracting two pointers. The member lies inside its object, so
    // the value is zero or more, and the cast to an unsigned size in broken_at loses nothing.
    std::ptrdiff_t mOffset;
    std::size_t mSize;
    // The alignment of the member's type, which sets how much padding may come before the member.
    std::size_t mAlign;
};

// Where each member of one object of T lies, in the order given.
template <class T, class... M> std::vector<MEMBER> members_of(M T::*...members) {
    // A real object is measured because offsetof wants a member's name, not a pointer to member. A
    // const object without an initializer compiles only if T's default construction leaves no
    // plain member unset, so a record that gains a bare integer without a default value stops the
    // build here.
    const T object;
    // Viewed as char so that the subtraction below counts bytes rather than whole objects.
    const char *base = reinterpret_cast<const char *>(&object);
    // Both packs expand together, so each member's address is paired with the size and alignment
    // of its own type, and the result keeps the caller's order.
    return {MEMBER{reinterpret_cast<const char *>(&(object.*members)) - base, sizeof(M), alignof(M)}...};
}

// The measured form of one record type, with its template arguments gone, so that records of
// unrelated types can share one table and one check.
struct RECORD {
    const char *mName;
    // In the order the row names them. broken_at takes this as the expected declaration order and
    // does not sort by offset.
    std::vector<MEMBER> mMembers;
    // The full sizeof, with any padding after the last member counted in.
    std::size_t mSize;
    // The alignment of the whole record, needed to tell ordinary tail padding from an unlisted
    // member at the end.
    std::size_t mAlign;
};

// T is deduced from the member pointers, and they must all agree on it. A pointer to an inherited
// member has the type of the class that declares it, so a row measures that declaring class, and a
// row mixing members of a base and of a derived class does not compile.
template <class T, class... M> RECORD record(const char *name, M T::*...members) {
    return RECORD{name, members_of<T>(members...), sizeof(T), alignof(T)};
}

// Rounds an offset up to the next multiple of align, and leaves an exact multiple as it is: with
// align 8, 5 gives 12 / 8 * 8 = 8, and 8 gives 15 / 8 * 8 = 8. The align must not be zero, which
// alignof guarantees for the callers here.
std::size_t align_up(const std::size_t offset, const std::size_t align) {
    return (offset + align - 1) / align * align;
}

// Empty when each member follows the one before it with no more than its alignment between them
// and the last one ends the record; else where the first one breaks that.
std::string broken_at(const RECORD &record) {
    // The first byte past the members seen so far. Starting at 0 requires the first listed member
    // to open the record, so anything placed ahead of it is reported as member 0.
    std::size_t end = 0;
    for (std::size_t i = 0; i < record.mMembers.size(); i++) {
        const MEMBER &member = record.mMembers[i];
        // Equality catches a swapped member as well as a gap. If a 4-byte member at 0 is followed
        // by an 8-aligned one, the second must lie at 8. With an unlisted 8-byte member between
        // them it lies at 16, and the text reads "member 1 at 16, after the end 4".
        if (std::size_t(member.mOffset) != align_up(end, member.mAlign))
            return "member " + std::to_string(i) + " at " + std::to_string(member.mOffset) +
                   ", after the end " + std::to_string(end);
        // Padding is not added here; the next align_up accounts for it from the next member's own
        // alignment.
        end = member.mOffset + member.mSize;
    }
    // Members ending at 41 in an 8-aligned record must give a size of 48. A size of 56 means that
    // something unlisted follows the last one.
    if (align_up(end, record.mAlign) != record.mSize)
        return "the members end at " + std::to_string(end) + " of " + std::to_string(record.mSize);
    return "";
}

// The element types the capture records are instantiated over in the rows below.
using VIEW = SplitToolkit::PANORAMA_VIEW;
using IMAGE = PanoramicProc::IMAGE_STITCH_FILE;
using VIDEO = PanoramicProc::VIDEO_STITCH_FILE;
using FLOOR = SplitToolkit::FLOOR_GROUP;
using PANORAMIC = PanoramicProc::PANORAMIC_CAPTURE<VIEW, IMAGE, VIDEO, FLOOR>;
using VIEWS_ONLY = PanoramicProc::VIEW_CAPTURE<VIEW, IMAGE>;
using DEPTH = DepthProc::DEPTH_CAPTURE<DepthProc::DEPTH_VIEW, IMAGE, VIDEO, FLOOR>;
using POINT_CLOUD = DepthProc::POINT_CLOUD_CAPTURE<DepthProc::DEPTH_VIEW, IMAGE, VIDEO, FLOOR>;
using RECONSTRUCTED = ReconstructedProc::RECONSTRUCTED_CAPTURE<ReconstructedProc::RECONSTRUCTED_VIEW, FLOOR>;
using INDEXED = ReconstructedProc::INDEXED_CAPTURE<ReconstructedProc::RECONSTRUCTED_VIEW,
                                                   ReconstructedProc::INDEXED_STITCH_FILE, FLOOR>;
using SKYBOX_CAPTURE = SkyboxProc::POINT_CAPTURE<SkyboxProc::CAPTURE_VIEW>;
// Derives and adds nothing, as a variant's own rectangle would, so REGION is measured over a
// derived element type.
struct RECT : ImageRegionProc::IMAGE_ROI_RECT {};
using REGION = ImageRegionProc::IMAGE_ROI_DATA<RECT>;
using NDS_mPanorama = QORAL::NDS_mPanorama;

// Shows every record kind with its members in order and nothing else in it: the capture records,
// the views, the stitch and video records, the panorama sources, the image regions and the
// panoramas.
TEST(SplitRecords, MembersKeepTheirOrder) {
    // Each row must name its members in declaration order. A member added to a record needs its
    // pointer at the same place in the row, while a removed or renamed one stops the build. The
    // numbers in the names are the variants that share the record.
    const RECORD records[] = {
        record("capture of 1, 12, 26", &PANORAMIC::mName, &PANORAMIC::mCamType, &PANORAMIC::mResolution,
               &PANORAMIC::mPanoramaView, &PANORAMIC::mImageStitchFile, &PANORAMIC::mVideoStitchFile,
               &PANORAMIC::mPointViewList, &PANORAMIC::mPointNameSet, &PANORAMIC::mFloorGroup),
        record("capture of 17", &VIEWS_ONLY::mName, &VIEWS_ONLY::mCamType, &VIEWS_ONLY::mResolution,
               &VIEWS_ONLY::mPanoramaView, &VIEWS_ONLY::mImageStitchFile, &VIEWS_ONLY::mPointViewList,
               &VIEWS_ONLY::mPointNameSet),
        record("capture of 14, 22", &DEPTH::mName, &DEPTH::mCamType, &DEPTH::mResolution,
               &DEPTH::mPanoramaView, &DEPTH::mPanoramaRawFile, &DEPTH::mImageStitchFile,
               &DEPTH::mVideoStitchFile, &DEPTH::mPointViewList, &DEPTH::mPointNameSet,
               &DEPTH::mIrPanoramaRawFile, &DEPTH::maxDepthDist, &DEPTH::mFloorGroup),
        record("capture of 16, 20, 25, 27", &POINT_CLOUD::mName, &POINT_CLOUD::mCamType,
               &POINT_CLOUD::mResolution, &POINT_CLOUD::mPanoramaView, &POINT_CLOUD::mImageStitchFile,
               &POINT_CLOUD::mVideoStitchFile, &POINT_CLOUD::mPointViewList, &POINT_CLOUD::mPointNameSet,
               &POINT_CLOUD::mMaxDepthDist, &POINT_CLOUD::mFloorGroup),
        record("capture of 2", &RECONSTRUCTED::mName, &RECONSTRUCTED::mCamType, &RECONSTRUCTED::mResolution,
               &RECONSTRUCTED::mPanoramaView, &RECONSTRUCTED::mFloorGroup),
        record("capture of 3", &INDEXED::mName, &INDEXED::mCamType, &INDEXED::mResolution,
               &INDEXED::mPanoramaView, &INDEXED::mImageStitchFile, &INDEXED::mPointViewList,
               &INDEXED::mPointNameSet, &INDEXED::mFloorGroup),
        record("capture of 8", &SKYBOX_CAPTURE::mName, &SKYBOX_CAPTURE::mCamType,
               &SKYBOX_CAPTURE::mResolution, &SKYBOX_CAPTURE::mPanoramaView, &SKYBOX_CAPTURE::mPointViewList,
               &SKYBOX_CAPTURE::mPointNameSet),
        record("view of 1, 12, 17, 26", &VIEW::mName, &VIEW::mPos, &VIEW::mEuler, &VIEW::mRoom, &VIEW::mImu),
        record("view of 2, 3", &ReconstructedProc::RECONSTRUCTED_VIEW::mName,
               &ReconstructedProc::RECONSTRUCTED_VIEW::mPos, &ReconstructedProc::RECONSTRUCTED_VIEW::mEuler,
               &ReconstructedProc::RECONSTRUCTED_VIEW::mRoom,
               &ReconstructedProc::RECONSTRUCTED_VIEW::mImageFile,
               &ReconstructedProc::RECONSTRUCTED_VIEW::mImu),
        record("view of 8", &SkyboxProc::CAPTURE_VIEW::mName, &SkyboxProc::CAPTURE_VIEW::mPos,
               &SkyboxProc::CAPTURE_VIEW::mEuler, &SkyboxProc::CAPTURE_VIEW::mRoom,
               &SkyboxProc::CAPTURE_VIEW::mSub, &SkyboxProc::CAPTURE_VIEW::mImu),
        record("view of the depth variants", &DepthProc::DEPTH_VIEW::mName, &DepthProc::DEPTH_VIEW::mPos,
               &DepthProc::DEPTH_VIEW::mEuler, &DepthProc::DEPTH_VIEW::mRoom,
               &DepthProc::DEPTH_VIEW::mDepthmapFile, &DepthProc::DEPTH_VIEW::mIntensityFile,
               &DepthProc::DEPTH_VIEW::mImu),
        record("image of 12 and the depth variants", &IMAGE::mDst1, &IMAGE::mName, &IMAGE::mRaw1,
               &IMAGE::mRaw2, &IMAGE::mSrc1, &IMAGE::mSrc2, &IMAGE::mSrc3, &IMAGE::mConfig, &IMAGE::mHdr,
               &IMAGE::mGain, &IMAGE::mHdrCnt, &IMAGE::mResolution, &IMAGE::mIsMain),
        record("image of 1", &PanoramicProc::IMAGE_STITCH_FILE_V1::mDst1,
               &PanoramicProc::IMAGE_STITCH_FILE_V1::mName, &PanoramicProc::IMAGE_STITCH_FILE_V1::mRaw1,
               &PanoramicProc::IMAGE_STITCH_FILE_V1::mRaw2, &PanoramicProc::IMAGE_STITCH_FILE_V1::mSrc1,
               &PanoramicProc::IMAGE_STITCH_FILE_V1::mSrc2, &PanoramicProc::IMAGE_STITCH_FILE_V1::mConfig,
               &PanoramicProc::IMAGE_STITCH_FILE_V1::mHdr, &PanoramicProc::IMAGE_STITCH_FILE_V1::mResolution,
               &PanoramicProc::IMAGE_STITCH_FILE_V1::mIsMain),
        record("image of 3", &ReconstructedProc::INDEXED_STITCH_FILE::mDst1,
               &ReconstructedProc::INDEXED_STITCH_FILE::mDst2, &ReconstructedProc::INDEXED_STITCH_FILE::mName,
               &ReconstructedProc::INDEXED_STITCH_FILE::mRaw1, &ReconstructedProc::INDEXED_STITCH_FILE::mRaw2,
               &ReconstructedProc::INDEXED_STITCH_FILE::mResolution,
               &ReconstructedProc::INDEXED_STITCH_FILE::mIsMain),
        record("video of 12, 26 and the depth variants", &VIDEO::mDst1, &VIDEO::mDst4, &VIDEO::mName,
               &VIDEO::mHdr, &VIDEO::mReserved, &VIDEO::mSrc1, &VIDEO::mSrc3, &VIDEO::mReservedText,
               &VIDEO::mCon),
        record("video of 1", &PanoramicProc::VIDEO_STITCH_FILE_V1::mDst1,
               &PanoramicProc::VIDEO_STITCH_FILE_V1::mDst4, &PanoramicProc::VIDEO_STITCH_FILE_V1::mName,
               &PanoramicProc::VIDEO_STITCH_FILE_V1::mHdr, &PanoramicProc::VIDEO_STITCH_FILE_V1::mReserved,
               &PanoramicProc::VIDEO_STITCH_FILE_V1::mSrc1, &PanoramicProc::VIDEO_STITCH_FILE_V1::mSrc2,
               &PanoramicProc::VIDEO_STITCH_FILE_V1::mSrc3,
               &PanoramicProc::VIDEO_STITCH_FILE_V1::mReservedText,
               &PanoramicProc::VIDEO_STITCH_FILE_V1::mCon),
        record("floor group", &FLOOR::mIndex, &FLOOR::mName),
        record("panorama source of 8, 18, 28", &SkyboxProc::PANORAMA_SOURCE::mPanorama1,
               &SkyboxProc::PANORAMA_SOURCE::mIdMappingSet1, &SkyboxProc::PANORAMA_SOURCE::mIdMappingSet2),
        record("image region of 17, 18", &REGION::mPanoId, &REGION::mResolution, &REGION::mRect),
        record("panorama", &NDS_mPanorama::mName, &NDS_mPanorama::mPose, &NDS_mPanorama::mGroup,
               &NDS_mPanorama::mSubgroup, &NDS_mPanorama::mDevice, &NDS_mPanorama::mSubdevice,
               &NDS_mPanorama::mRoom, &NDS_mPanorama::mVisibles),
    };
    // EXPECT rather than ASSERT, so one broken record does not hide the rest. Comparing with the
    // empty text makes a failure print where the layout broke.
    for (const RECORD &record : records)
        EXPECT_EQ(broken_at(record), "") << record.mName;
}

// At namespace scope so that the array can be a template argument of the nodes below. Only the
// type of a member is asked of them, so the texts in it do not affect the check.
constexpr SplitToolkit::SPLIT_BLOCK kBlocks[] = {{"Common", "x"}};
using IMAGE_MAP_NODES =
    QORAL::DepthNodes<ZANO::ARGC<14>, kBlocks,
                      DepthProc::DEPTH_NODE_WRITES{.mImageMaps = true, .mResolution = true}>;

// The members whose kind the clones and the readers rely on: standard vectors for the infrared
// pairs and the image-map kinds, narrow text for a region's identifier, a 32-bit integer beside the
// video texts.
static_assert(std::is_same_v<decltype(DEPTH::mIrPanoramaRawFile), std::vector<DepthProc::PAIR>>);
// The match is exact: another container, or the same one over another element type, fails the
// build.
static_assert(std::is_same_v<decltype(IMAGE_MAP_NODES::CON_vImageMap::mImageMap),
                             std::vector<IMAGE_MAP_NODES::NDS_mImageMapType>>);
// The layout rows compare only sizes and alignments, so a change to another type of the same shape
// would pass them. These assertions pin the type itself.
static_assert(std::is_same_v<decltype(REGION::mPanoId), ZANO::String<char>>);
// An unsigned or floating type of 4 bytes would leave the layout row unchanged, but fails here.
static_assert(std::is_same_v<decltype(VIDEO::mReserved), std::int32_t>);
// Variant 1 has a video record of its own, so its member is checked separately.
static_assert(std::is_same_v<decltype(PanoramicProc::VIDEO_STITCH_FILE_V1::mReserved), std::int32_t>);
// The two depth records spell this member differently, maxDepthDist and mMaxDepthDist. Renaming
// either one means changing its row in the table as well.
static_assert(std::is_same_v<decltype(DEPTH::maxDepthDist), double> &&
              std::is_same_v<decltype(POINT_CLOUD::mMaxDepthDist), double>);
// The panorama is the dispatcher's record.
static_assert(std::is_same_v<QORAL::NDS_mPanorama,
                             QORAL::SplitProcess::Private::Implement<ZANO::ARGC<0>>::NDS_mPanorama>);

} // namespace
