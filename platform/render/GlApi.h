/*
 * Off the browser, two lists drive this code: a row pairs a function pointer type with a
 * function's name, and the macro passed as X decides what the row turns into. Here the rows become
 * extern declarations; GlApi.cpp expands the same lists into the pointers' definitions and into
 * the dlsym lookups that LoadGl runs, so one new row supplies all three. The pointers start out
 * null, so LoadGl must have succeeded before a GL or EGL call is made; GlRenderer::Create calls it
 * before anything else and gives up if it fails.
 */
#pragma once
// The GL ES 3.0 and EGL entry points the drawing uses. They are pointers, filled by LoadGl when something
// first draws (dlopen of libEGL.so.1 and libGLESv2.so.2), so that a command which draws nothing maps
// neither library nor the driver they pull in. Every file of the GL backend includes this header instead of
// the GL and EGL headers, and calls the functions by their usual names from namespace pw::gl. In a browser
// (WebGL 2) the functions are the platform's own and LoadGl has nothing to do.
#include "platform/core/Result.h"

#ifdef __EMSCRIPTEN__
#include <EGL/egl.h>
#include <GLES3/gl3.h>
#else
// Must come before the includes below: the Khronos headers turn prototypes on unless this is
// already defined. With 0 they give just the types, the constants and the PFN pointer types that
// the lists use. With prototypes on, a call made outside pw::gl could compile against the global
// function and then need the library at link time, which loading by dlopen is there to avoid.
#define GL_GLES_PROTOTYPES 0
// The same switch for egl.h, which has a macro of its own; setting one does not affect the other.
#define EGL_EGL_PROTOTYPES 0
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#endif

namespace pw::gl {

#ifdef __EMSCRIPTEN__
// Same signature as the loading version, so that callers such as GlRenderer::Create need no
// platform check of their own. It is inline because several source files include this header, and
// a plain definition would be a duplicate symbol in each of them.
inline Result<void> LoadGl() {
  return {};
}
#else
// Loads both libraries and every entry point once; later calls give the first answer. The error names the
// library or the function that is missing.
Result<void> LoadGl();

// A row such as X(PFNGLCLEARPROC, glClear) becomes "extern PFNGLCLEARPROC glClear;" here, a null
// pointer definition in GlApi.cpp, and a dlsym lookup of the text "glClear" in Resolve. The name
// must therefore be spelled exactly as libGLESv2 exports it. The looked-up address is cast to the
// row's type without a check, so the type must be the one that belongs to the name. A row the
// library cannot satisfy makes LoadGl fail even if nothing calls that function. Each row but the
// last needs its trailing backslash.
#define PW_GL_FUNCTIONS(X)                                                               \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                             \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                                               \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                                                   \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                         \
  X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                                       \
  X(PFNGLBINDTEXTUREPROC, glBindTexture)                                                 \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                         \
  X(PFNGLBLENDFUNCPROC, glBlendFunc)                                                     \
  X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                                         \
  X(PFNGLBUFFERDATAPROC, glBufferData)                                                   \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                           \
  X(PFNGLCLEARPROC, glClear)                                                             \
  X(PFNGLCLEARCOLORPROC, glClearColor)                                                   \
  X(PFNGLCOLORMASKPROC, glColorMask)                                                     \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                                             \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                             \
  X(PFNGLCREATESHADERPROC, glCreateShader)                                               \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                             \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                                   \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                             \
  X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                                 \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                                               \
  X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                                           \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                                   \
  X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                                     \
  X(PFNGLDEPTHMASKPROC, glDepthMask)                                                     \
  X(PFNGLPOLYGONOFFSETPROC, glPolygonOffset)                                             \
  X(PFNGLDISABLEPROC, glDisable)                                                         \
  X(PFNGLDRAWBUFFERSPROC, glDrawBuffers)                                                 \
  X(PFNGLDRAWELEMENTSPROC, glDrawElements)                                               \
  X(PFNGLENABLEPROC, glEnable)                                                           \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)                         \
  X(PFNGLFINISHPROC, glFinish)                                                           \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)                         \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                               \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                                                   \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                                         \
  X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                                       \
  X(PFNGLGENTEXTURESPROC, glGenTextures)                                                 \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                                         \
  X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)                                           \
  X(PFNGLGETERRORPROC, glGetError)                                                       \
  X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, glGetFramebufferAttachmentParameteriv) \
  X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                                 \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                                     \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                               \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                                       \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                                 \
  X(PFNGLGETSTRINGPROC, glGetString)                                                     \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                                   \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                                 \
  X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                                 \
  X(PFNGLREADBUFFERPROC, glReadBuffer)                                                   \
  X(PFNGLREADPIXELSPROC, glReadPixels)                                                   \
  X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                                 \
  X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample)           \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                                               \
  X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                                   \
  X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                                             \
  X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                                             \
  X(PFNGLUNIFORM1FPROC, glUniform1f)                                                     \
  X(PFNGLUNIFORM1IPROC, glUniform1i)                                                     \
  X(PFNGLUNIFORM2FPROC, glUniform2f)                                                     \
  X(PFNGLUNIFORM3FVPROC, glUniform3fv)                                                   \
  X(PFNGLUNIFORM4FVPROC, glUniform4fv)                                                   \
  X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv)                                       \
  X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                                       \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                                                   \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                                 \
  X(PFNGLVIEWPORTPROC, glViewport)

// Kept apart from the GL list because Resolve looks each list up in its own library's handle:
// these names in libEGL, the others in libGLESv2. LoadGl takes this library first and stops at the
// first failure, so when an EGL name is missing the GL pointers are still null.
#define PW_EGL_FUNCTIONS(X)                              \
  X(PFNEGLBINDAPIPROC, eglBindAPI)                       \
  X(PFNEGLCREATECONTEXTPROC, eglCreateContext)           \
  X(PFNEGLDESTROYCONTEXTPROC, eglDestroyContext)         \
  X(PFNEGLGETCURRENTCONTEXTPROC, eglGetCurrentContext)   \
  X(PFNEGLGETERRORPROC, eglGetError)                     \
  X(PFNEGLGETPLATFORMDISPLAYPROC, eglGetPlatformDisplay) \
  X(PFNEGLINITIALIZEPROC, eglInitialize)                 \
  X(PFNEGLMAKECURRENTPROC, eglMakeCurrent)               \
  X(PFNEGLQUERYSTRINGPROC, eglQueryString)

// The extern matters: without it every source file that includes this header would define its own
// copy of each pointer and the link would fail. The semicolon sits inside the macro because the
// lists put no separator between rows.
#define PW_GL_DECLARE(type, name) extern type name;
// Only the helper macro is undefined after this. The two lists stay defined for includers, since
// GlApi.cpp expands them again with macros of its own.
PW_GL_FUNCTIONS(PW_GL_DECLARE)
PW_EGL_FUNCTIONS(PW_GL_DECLARE)
#undef PW_GL_DECLARE
#endif

}  // namespace pw::gl
