/*
 * Keeps the process-wide table of item pages in a plain vector that is searched from the front by
 * kind and role. Registration goes through add, which overwrites a match instead of appending, so
 * lookups have one candidate per pair.
 */
#include "panels/medialib/kindpages.h"

#include <algorithm>

void VKindPages::add(VKindPage page)
{
    if (VKindPage* known = find(page.kind, page.role))
        *known = std::move(page);
    else
        pages.push_back(std::move(page));
}

const VKindPage* VKindPages::find(int kind, E_KindPage role) const
{
    const auto it = std::find_if(pages.begin(), pages.end(),
                                 [&](const VKindPage& p) { return p.kind == kind && p.role == role; });
    // The pointer leads into the vector itself, so an add that makes the vector grow leaves it
    // dangling.
    return it == pages.end() ? nullptr : &*it;
}

VKindPage* VKindPages::find(int kind, E_KindPage role)
{
    return const_cast<VKindPage*>(std::as_const(*this).find(kind, role));
}

bool VKindPages::offers(int kind, E_KindPageMenu menu) const
{
    return std::any_of(pages.begin(), pages.end(),
                       [&](const VKindPage& p) { return p.kind == kind && p.menu == menu; });
}

VKindPages& kindPages()
{
    static VKindPages registered;
    return registered;
}

VPageFrame pageFrame(const QString& title, int buttons, int defaultButton)
{
    VPageFrame f;
    f.title = title;
    f.buttons = buttons;
    f.defaultButton = defaultButton;
    return f;
}
