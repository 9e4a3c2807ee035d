#pragma once
// Imagen's ":predict" and the Gemini image models' ":generateContent": the bodies are
// checked as the service checks them, and a valid one is answered with small PNG images
// (as many as asked of Imagen, one from Gemini). Particular answers (a block reason,
// broken parts) are scripted per test as replies of the route.

#include <string>

namespace kx::fakeapi {

class FakeApi;

class GoogleImages {
 public:
  explicit GoogleImages(FakeApi& fake);
  // The PNG every generated image is: 1 × 1 pixel.
  static const std::string& png();
  static const std::string& pngBase64();
};

}  // namespace kx::fakeapi
