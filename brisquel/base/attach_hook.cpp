#include "base/attach_hook.h"

namespace {
// Constant-initialised, so it is empty before the first hook's constructor runs.
constinit attach_hook* g_hooks = nullptr;
}  // namespace

attach_hook::attach_hook(work on_attach, work on_detach) : m_attach(on_attach), m_detach(on_detach), m_next(g_hooks) {
    g_hooks = this;
}

void attach_hook::AttachAll() {
    for (attach_hook* h = g_hooks; h; h = h->m_next)
        if (h->m_attach) h->m_attach();
}

void attach_hook::DetachAll() {
    for (attach_hook* h = g_hooks; h; h = h->m_next)
        if (h->m_detach) h->m_detach();
}
