#pragma once
// The distributor pictures of the about dialog, chosen by the LOGO keyword stored in the head.
// The keywords shared with the station's brandings (engine/branding.cpp) name the same
// distributors.
#include <QString>
#include <array>

namespace service {

struct DistributorPicture {
    std::array<const char*, 2> keys;  // upper-case, at most 16 characters; second may be null
    const char* resource;             // 380 x 420 picture in the program's resources
};

inline constexpr int kDistributorCount = 12;
const std::array<DistributorPicture, kDistributorCount>& DistributorPictures();
// The picture shown when the keyword matches no key (and for the empty keyword).
const char* DefaultDistributorPicture();

// The picture for an upper-cased keyword: the first key equal to it, else the default.
QString DistributorPictureFor(const QString& upperKeyword);

}  // namespace service
