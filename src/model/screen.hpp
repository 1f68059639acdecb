// The dashboard's screen model.
#pragma once

#include <string>
#include <vector>

namespace quillmoor::model {

/// The panels of one dashboard screen: how many, and one query identifier per panel.
struct Screen {
    int Count = 0;
    std::vector<std::string> Queries;
};

}  // namespace quillmoor::model
