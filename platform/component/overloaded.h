// One handler per alternative of a message variant:
//
//   std::visit(Overloaded{
//       [&](const Play&) { ... },
//       [&](const Seek& seek) { ... },
//   }, message);
//
// Leave out a handler and std::visit does not compile, so a new message cannot
// be dropped silently. Keep it that way: no `auto` catch-all among the overloads.
#pragma once

namespace platform::component {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace platform::component
