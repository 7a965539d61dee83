// App::update and App::update_cmd: each message to its one handler, then the
// refresh of the window.
#include "platform/component/message_name.h"
#include "platform/log/log.h"
#include "src/app/app.h"

namespace zyr_player::app {

using platform::component::message_name;

// No generic handler: a message without an overload of App::on is a compile
// error here, not a message dropped at run time.
void App::update(AppMsg message, const ComponentSender<App>& sender) {
    ZLOG_DEBUG(kTarget, "App message: " + std::string(message_name(message)));
    std::visit([&](auto& m) { on(std::move(m), sender); }, message);
    actions_.apply_rules(state_, player_waits_);
    update_view();
}

void App::update_cmd(AppChildMsg message, const ComponentSender<App>& sender) {
    ZLOG_DEBUG(kTarget, "App child message: " + std::string(message_name(message)));
    std::visit([&](auto& m) { on(std::move(m), sender); }, message);
    actions_.apply_rules(state_, player_waits_);
    update_view();
}

}  // namespace zyr_player::app
