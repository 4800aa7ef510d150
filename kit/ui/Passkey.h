#pragma once
// Construction through factories only. A view or controller that builds its subviews once it has a
// shared owner takes a Passkey<Class> first in its public constructor (std::make_shared needs a
// public one); only Class itself can make the key, so every instance comes out of one of its
// factories whole, never half-built. Subclasses reach their base through its protected constructors.
namespace kit {

template <class T>
class Passkey {
    friend T;
    Passkey() = default;
};

}  // namespace kit
