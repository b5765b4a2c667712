#pragma once

// Transitional: the families tests' fixture is support::Backend, with the
// application's object registry filled from its services. Goes once every
// test includes support/Backend.h itself.

#include "AppObjects.h"
#include "Backend.h"

namespace families {

class Fixture : public support::Backend
{
public:
    static Fixture &get()
    {
        static Fixture *f = [] {
            auto *fx = new Fixture;
            AppObjects::install(fx->services());
            return fx;
        }();
        return *f;
    }
};

} // namespace families
