#pragma once
// The platform of one "process" in the window tests: every fake the window
// takes, noting their calls in one journal.
#include <memory>

#include "platform/desktop/fake_dial.h"
#include "platform/desktop/fakes.h"

namespace apptest {

struct Desktop {
    platform::CallJournal journal;
    platform::FakeInstanceGuard instance;
    platform::FakeAutostart autostart;
    platform::FakeHotkeys hotkeys;
    platform::FakeKeyboard keyboard;
    platform::fakes::FakeClipboard clipboard;
    platform::FakeTrayIcon tray;
    platform::FakeDialogs dialogs;
    platform::fakes::FakeBrowser browser;
    platform::FakeSessionEnd sessionEnd;

    explicit Desktop(std::shared_ptr<platform::FakeInstanceGuard::NamedObjects> objects = nullptr)
        : instance(objects ? std::move(objects)
                           : std::make_shared<platform::FakeInstanceGuard::NamedObjects>()) {
        instance.journal = &journal;
        autostart.journal = &journal;
        hotkeys.journal = &journal;
        tray.journal = &journal;
        dialogs.journal = &journal;
    }
};

}  // namespace apptest
