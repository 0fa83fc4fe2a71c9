// addHotkey, swichKeyOn and swichKeyOff with fake platform facilities.
#include <gtest/gtest.h>

#include <QObject>
#include <string>

#include "app/uHotkeySupport.h"
#include "platform/desktop/fakes.h"

namespace {

using platform::FakeKeyboard;
using platform::KeyboardInput;

std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const app::HotkeyError& e) {
        return e.what();
    }
    return "(no exception)";
}

TEST(AddHotkey, RegistersUnderTheNamesAtom) {
    platform::FakeHotkeys hotkeys;
    QObject window;
    EXPECT_TRUE(app::addHotkey(hotkeys, &window, "VORTrorIrozHotkey", 0xBE, 2));
    ASSERT_EQ(hotkeys.registrations.size(), 1u);
    const auto r = hotkeys.registrations[0];
    EXPECT_EQ(r.window, &window);
    EXPECT_EQ(static_cast<std::uint32_t>(r.id), hotkeys.atoms.at("VORTrorIrozHotkey"));
    EXPECT_EQ(r.modifiers, 2u);
    EXPECT_EQ(r.virtualKey, 0xBEu);

    // An atom that exists already is the same atom; the registration goes on.
    EXPECT_TRUE(app::addHotkey(hotkeys, &window, "VORTrorIrozHotkey", 0xBE, 2));
    ASSERT_EQ(hotkeys.registrations.size(), 2u);
    EXPECT_EQ(hotkeys.registrations[1].id, r.id);
}

TEST(AddHotkey, FailsWhenRefusedOrWithoutAtom) {
    QObject window;
    platform::FakeHotkeys refused;
    refused.registerResult = false;
    EXPECT_FALSE(app::addHotkey(refused, &window, "VORTrorIrozHotkey", 0xBE, 2));

    // Registered, but under atom 0: not a usable registration.
    platform::FakeHotkeys noAtom;
    noAtom.atomFails = true;
    EXPECT_FALSE(app::addHotkey(noAtom, &window, "VORTrorIrozHotkey", 0xBE, 2));
}

TEST(AddHotkey, WrapsExceptions) {
    platform::FakeHotkeys hotkeys;
    hotkeys.throwOnRegister = "display gone";
    QObject window;
    EXPECT_EQ(MessageOf([&] { app::addHotkey(hotkeys, &window, "X", 0xBE, 2); }),
              "addHotkey: [display gone]");
}

TEST(SwichKey, PressSendsOneRecordAndWaitsForTheKeyState) {
    FakeKeyboard kb;
    kb.extraInfo = 0x5A5A;
    int readsBeforeProcessing = 0;
    kb.onProcessMessages = [&] { readsBeforeProcessing = static_cast<int>(kb.sent.size()); };
    app::swichKeyOn(kb, 0x43);
    ASSERT_EQ(kb.sent.size(), 1u);
    const KeyboardInput& in = kb.sent[0];
    EXPECT_EQ(in.type, 1u);
    EXPECT_EQ(in.wVk, 0x43);
    EXPECT_EQ(in.wScan, 0x43) << "the scan code repeats the virtual-key code";
    EXPECT_EQ(in.dwFlags, 0u);
    EXPECT_EQ(in.time, 0u);
    EXPECT_EQ(in.dwExtraInfo, 0x5A5Au);
    EXPECT_EQ(kb.sizes[0], static_cast<int>(sizeof(KeyboardInput)));
    EXPECT_EQ(kb.processed, 1);
    EXPECT_EQ(readsBeforeProcessing, 1);
    EXPECT_LT(kb.GetKeyState(0x43), 0);

    app::swichKeyOff(kb, 0x43);
    ASSERT_EQ(kb.sent.size(), 2u);
    EXPECT_EQ(kb.sent[1].dwFlags, platform::kKeyEventFKeyUp);
    EXPECT_EQ(kb.GetKeyState(0x43), 0);
}

// A key already in the wanted state still gets exactly one event.
TEST(SwichKey, KeyInWantedStateGetsOneEvent) {
    FakeKeyboard kb;
    app::swichKeyOff(kb, 0x10);  // Shift that nobody holds
    EXPECT_EQ(kb.sent.size(), 1u);

    kb.down[0x11] = true;  // Control held by the user
    app::swichKeyOn(kb, 0x11);
    EXPECT_EQ(kb.sent.size(), 2u);
}

// Only 0 and 1 mean "up"; any other value, e.g. down and toggled, is "down".
TEST(SwichKey, ToggleBitDoesNotCount) {
    FakeKeyboard kb;
    kb.downValue = static_cast<std::int16_t>(0xFF81);
    kb.upValue = 1;
    app::swichKeyOn(kb, 0x14);
    app::swichKeyOff(kb, 0x14);
    EXPECT_EQ(kb.sent.size(), 2u);
}

// Input the system drops silently is sent again until the state changes.
TEST(SwichKey, RepeatsDroppedInput) {
    FakeKeyboard kb;
    kb.dropNext[0x43] = 3;
    app::swichKeyOn(kb, 0x43);
    EXPECT_EQ(kb.sent.size(), 4u);
    EXPECT_EQ(kb.processed, 4);

    kb.dropNext[0x43] = 2;
    app::swichKeyOff(kb, 0x43);
    EXPECT_EQ(kb.sent.size(), 7u);
    for (std::size_t i = 4; i < 7; ++i) EXPECT_EQ(kb.sent[i].dwFlags, platform::kKeyEventFKeyUp);
}

// A state that never changes ends after kSwichKeyMaxEvents events.
TEST(SwichKey, GivesUpAtTheBound) {
    FakeKeyboard kb;
    kb.dropAll = true;
    EXPECT_EQ(MessageOf([&] { app::swichKeyOn(kb, 0x43); }),
              "Fehler in swichKeyOn VKCode: [67] Keine Wirkung nach 50 Eingaben");
    EXPECT_EQ(kb.sent.size(), static_cast<std::size_t>(app::kSwichKeyMaxEvents));

    kb.sent.clear();
    kb.down[0x11] = true;
    EXPECT_EQ(MessageOf([&] { app::swichKeyOff(kb, 0x11); }),
              "Fehler in swichKeyOff VKCode: [17] Keine Wirkung nach 50 Eingaben");
    EXPECT_EQ(kb.sent.size(), 50u);

    // Found in the last allowed event: no error.
    FakeKeyboard late;
    late.dropNext[0x43] = app::kSwichKeyMaxEvents - 1;
    EXPECT_NO_THROW(app::swichKeyOn(late, 0x43));
    EXPECT_EQ(late.sent.size(), 50u);
}

TEST(SwichKey, RefusedInputRaisesWithKeyAndErrorCode) {
    FakeKeyboard kb;
    kb.refused[0x43] = 5;
    kb.refused[0x10] = 1444;
    EXPECT_EQ(MessageOf([&] { app::swichKeyOn(kb, 0x43); }),
              "Fehler in swichKeyOn VKCode: [67] Error: [5]");
    EXPECT_EQ(MessageOf([&] { app::swichKeyOff(kb, 0x10); }),
              "Fehler in swichKeyOff VKCode: [16] Error: [1444]");
    EXPECT_EQ(kb.sent.size(), 2u) << "no retry after a refusal";
    EXPECT_EQ(kb.processed, 0);
}

}  // namespace
