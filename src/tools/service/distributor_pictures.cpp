/*
 * Maps the LOGO keyword read from a head to a picture in the program's resources. A fixed table
 * lists one or two upper-case keys per distributor, and the lookup walks it in order, falling back
 * to a default picture.
 */
#include "tools/service/distributor_pictures.h"

namespace service {

const std::array<DistributorPicture, kDistributorCount>& DistributorPictures() {
    // Order matters: the first entry with a matching key wins. Only the KESTREL entry has a second
    // key.
    static constexpr std::array<DistributorPicture, kDistributorCount> kTable = {{
        {{"NORDLAB", nullptr}, ":/service/distributors/nordlab.png"},
        {{"KESTREL", "KSTL"}, ":/service/distributors/kestrel.png"},
        {{"BLUEHARBOR", nullptr}, ":/service/distributors/blueharbor.png"},
        {{"MERIDIAN", nullptr}, ":/service/distributors/meridian.png"},
        {{"HUAXING", nullptr}, ":/service/distributors/huaxing.png"},
        {{"OAKRIDGE", nullptr}, ":/service/distributors/oakridge.png"},
        {{"SILVERPINE", nullptr}, ":/service/distributors/silverpine.png"},
        {{"CORALBAY", nullptr}, ":/service/distributors/coralbay.png"},
        {{"TIDEWATER", nullptr}, ":/service/distributors/tidewater.png"},
        {{"GRANITEPEAK", nullptr}, ":/service/distributors/granitepeak.png"},
        {{"WILLOWFORD", nullptr}, ":/service/distributors/willowford.png"},
        {{"AMBERLINE", nullptr}, ":/service/distributors/amberline.png"},
    }};
    return kTable;
}

const char* DefaultDistributorPicture() { return ":/service/distributors/default.png"; }

QString DistributorPictureFor(const QString& upperKeyword) {
    // The empty keyword skips the search and goes straight to the default.
    if (!upperKeyword.isEmpty()) {
        for (const DistributorPicture& entry : DistributorPictures())
            for (const char* key : entry.keys)
                if (key && upperKeyword == QLatin1String(key)) return QString::fromLatin1(entry.resource);
    }
    return QString::fromLatin1(DefaultDistributorPicture());
}

}  // namespace service
