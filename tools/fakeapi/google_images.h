#pragma once
// Imagen's ":predict" and the Gemini image models' ":generateContent": the bodies are
// checked as the service checks them, and a valid one is answered with small images (as
// many as asked of Imagen, in the type asked; one PNG from Gemini). Particular answers (a block reason,
// broken parts) are scripted per test as replies of the route.

#include <string>

namespace kx::fakeapi {

class FakeApi;

class GoogleImages {
 public:
  explicit GoogleImages(FakeApi& fake);
  // The PNG every generated image is: 64 × 64 pixels of one colour.
  static const std::string& png();
  static const std::string& pngBase64();
  // The JPEG Imagen answers when asked for "image/jpeg": 8 × 8 pixels.
  static const std::string& jpeg();
};

}  // namespace kx::fakeapi
