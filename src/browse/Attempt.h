#pragma once

#include <QString>
#include <exception>
#include <cstddef>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace quorvel {

// The one error boundary of the interface. Whatever an operation throws ends here and is told to
// the user in their words: an abort says nothing (its rule has spoken already), a record rule's
// refusal is shown as it stands, a database error under `heading`, and a connection found lost is
// made again at once, with the reconnection shown while it runs. The failed action itself is not
// repeated behind the user's back.
void reportFailure(std::exception_ptr failure, const QString &heading);

// Runs a dataset operation of a window (a save, a delete): a database error is reported as
// changes not saved. True when it ran.
bool attempt(const std::function<void()> &operation);
// The same for any other action, a database error reported under `heading`.
bool attempt(const std::function<void()> &operation, const QString &heading);

namespace detail {

// Calls a slot with as many of the signal's leading arguments as it takes, as Qt does.
template <class F, class Args, std::size_t N = std::tuple_size_v<Args>>
void callWithLeading(F &slot, Args &args)
{
    constexpr bool fits = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::is_invocable_v<F &, std::tuple_element_t<I, Args> &...>;
    }(std::make_index_sequence<N>{});
    if constexpr (fits)
        [&]<std::size_t... I>(std::index_sequence<I...>) { slot(std::get<I>(args)...); }(std::make_index_sequence<N>{});
    else if constexpr (N > 0)
        callWithLeading<F, Args, N - 1>(slot, args);
    else
        static_assert(fits, "the slot takes none of the signal's arguments");
}

} // namespace detail

// A slot that ends at the boundary: connect(button, &QPushButton::clicked, this, guarded([this] {
// ... })). Exceptions never travel through Qt's event loop. The slot may take the signal's
// arguments or none.
template <class F>
auto guarded(F slot)
{
    return [slot = std::move(slot)](auto... args) mutable -> void {
        auto given = std::make_tuple(args...);
        attempt([&] { detail::callWithLeading(slot, given); }, QString());
    };
}

// A member function as a guarded slot: guarded(this, &TFBusqueda::btExcelClick).
template <class Object, class Class, class... Args>
auto guarded(Object *object, void (Class::*member)(Args...))
{
    return [object, member](Args... args) -> void { attempt([&] { (object->*member)(args...); }, QString()); };
}

} // namespace quorvel
