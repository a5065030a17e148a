// The toolkit's client interface over standard strings.
#pragma once

#include <string>

#include "xmp/TXMPIterator.hpp"
#include "xmp/TXMPMeta.hpp"

using SXMPMeta = TXMPMeta<std::string>;
using SXMPIterator = TXMPIterator<std::string>;

#include "xmp/TXMPDocOps.hpp"

using SXMPDocOps = TXMPDocOps<std::string>;
