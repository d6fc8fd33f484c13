#pragma once
// The 23 kinds of key-framed effects, one per type bit 0x1 .. 0x400000: four
// animate the file item itself (position, size, rotation, volume), the others
// the parameters of one effect of the effect catalogue each.

#include "model/timeeffects/effectitem.h"

namespace __EFfectItemDefine {

// The display name of a kind, translated; empty for a type bit without a kind.
QString kindDisplayName(int typeBit);

template <int Bit>
class Kind : public VEffectItem
{
public:
    using VEffectItem::VEffectItem;
    static constexpr int kTypeBit = Bit;
    int typeBit() const override { return Bit; }
    QString displayName() const override { return kindDisplayName(Bit); }
};

class Position final : public Kind<0x1> { using Kind::Kind; };
class Zoom final : public Kind<0x2> { using Kind::Kind; };
class Rotate final : public Kind<0x4> { using Kind::Kind; };
class Volumn final : public Kind<0x8> { using Kind::Kind; };
class Cut final : public Kind<0x10> { using Kind::Kind; };
class Chroma final : public Kind<0x20> { using Kind::Kind; };
class Feather final : public Kind<0x40> { using Kind::Kind; };
class Border final : public Kind<0x80> { using Kind::Kind; };
class Splash final : public Kind<0x100> { using Kind::Kind; };
class Shake final : public Kind<0x200> { using Kind::Kind; };
class AutoCut final : public Kind<0x400> { using Kind::Kind; };
class Keyer final : public Kind<0x800> { using Kind::Kind; };
class RGBGlue final : public Kind<0x1000> { using Kind::Kind; };
class Kaleido final : public Kind<0x2000> { using Kind::Kind; };
class FishEye final : public Kind<0x4000> { using Kind::Kind; };
class Vortex final : public Kind<0x8000> { using Kind::Kind; };
class Mosaic final : public Kind<0x10000> { using Kind::Kind; };
class Amplification final : public Kind<0x20000> { using Kind::Kind; };
class Offset final : public Kind<0x40000> { using Kind::Kind; };
class Blurry final : public Kind<0x80000> { using Kind::Kind; };
class ZoomBlur final : public Kind<0x100000> { using Kind::Kind; };
class RotateBlur final : public Kind<0x200000> { using Kind::Kind; };
class VShaow final : public Kind<0x400000> { using Kind::Kind; };

}  // namespace __EFfectItemDefine

// Builds the key-point curves, then each kind's attribute table and registry
// entry in ascending type bit. Run by the start-up (installTimeEffects); running it again replaces
// the entries under the same type bits.
void registerTimeEffectKinds();
