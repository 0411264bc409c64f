#include "SplitProcess_ImageRegion.hpp"
// The image-region file of variants 17 and 18; the readers over the records are in the header.

namespace QORAL {

ZANO::JsonParser ImageRegionProc::load_regions(const ZANO::String<char> &working_path) {
    const ZANO::String<char> path = ZANO::String<char>::make(working_path, "extras/image-ROI.json");
    return ZANO::JsonParser(ZANO::FileSystemProc::load_file(path).raw());
}

} // namespace QORAL
