// Drag-and-drop client messages from other X clients, as a run of messages
// (one kind byte and five longs each): every decoder answers within the
// protocol's terms, and the target's answers carry what it chose.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/x11/X11DndProtocol.h"

namespace x11_dnd_fuzz {

using namespace kestrin::x11;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr std::size_t kMessage = 1 + 5 * sizeof(long);
  const XdndActions actions{101, 102, 103};
  for (std::size_t at = 0; at + kMessage <= size; at += kMessage) {
    long l[5];
    std::memcpy(l, data + at + 1, sizeof l);
    switch (data[at] % 4) {
      case 0: {
        XdndEnter e;
        if (!DecodeXdndEnter(l, e)) break;
        if (e.source == 0 || e.version < kXdndMinVersion || e.version > kXdndVersion || e.types.size() > 3)
          std::abort();
        for (unsigned long t : e.types)
          if (t == 0) std::abort();
        break;
      }
      case 1: {
        XdndPosition p;
        if (!DecodeXdndPosition(l, p)) break;
        if (p.source == 0 || p.rootX < -32768 || p.rootX > 32767 || p.rootY < -32768 || p.rootY > 32767) std::abort();
        const std::uint32_t effects = EffectsForAction(p.action, actions);
        if (effects == 0 || (effects & ~7u)) std::abort();
        // The answer names an action the source offered, or none.
        const unsigned long chosen = ActionForEffect(effects, actions);
        long reply[5];
        EncodeXdndStatus(7, chosen != 0, chosen, reply);
        if (reply[0] != 7 || (reply[4] != 0 && reply[4] != long(chosen))) std::abort();
        if (EffectsForAction(chosen, actions) & ~effects) std::abort();
        break;
      }
      case 2: {
        XdndDrop d;
        if (DecodeXdndDrop(l, d) && d.source == 0) std::abort();
        long reply[5];
        EncodeXdndFinished(7, d.source != 0, actions.copy, reply);
        if (reply[0] != 7) std::abort();
        break;
      }
      default: (void)DecodeXdndLeave(l); break;
    }
  }
  return 0;
}

}  // namespace x11_dnd_fuzz
