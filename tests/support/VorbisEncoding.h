// Ogg Vorbis files made in the tests with the reference encoder (libvorbisenc): stereo,
// one sample function for both channels, optional comments. Header-only: only the test
// programs that link the encoder include it.
#pragma once

#include <gtest/gtest.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace testing_support {

// Frames stereo frames at Rate; Sample(frame, channel) in -1..1. Nominal, when given,
// receives the encoder's nominal bit rate.
inline std::vector<unsigned char> EncodeVorbis(int Rate, int Frames, float Quality,
                                               const std::function<float(int Frame, int Channel)>& Sample,
                                               const std::vector<std::pair<const char*, const char*>>& Tags = {},
                                               long* Nominal = nullptr) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  EXPECT_EQ(vorbis_encode_init_vbr(&vi, 2, Rate, Quality), 0);
  if (Nominal) *Nominal = vi.bitrate_nominal;
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  for (const auto& [name, value] : Tags) vorbis_comment_add_tag(&vc, name, value);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 77);
  ogg_packet h, hc, hcode;
  vorbis_analysis_headerout(&vd, &vc, &h, &hc, &hcode);
  ogg_stream_packetin(&os, &h);
  ogg_stream_packetin(&os, &hc);
  ogg_stream_packetin(&os, &hcode);
  std::vector<unsigned char> out;
  ogg_page og;
  auto put = [&] {
    out.insert(out.end(), og.header, og.header + og.header_len);
    out.insert(out.end(), og.body, og.body + og.body_len);
  };
  while (ogg_stream_flush(&os, &og)) put();
  int done = 0;
  bool eos = false;
  while (!eos) {
    const int n = std::min(1024, Frames - done);
    if (n > 0) {
      float** buf = vorbis_analysis_buffer(&vd, n);
      for (int i = 0; i < n; ++i) {
        buf[0][i] = Sample(done + i, 0);
        buf[1][i] = Sample(done + i, 1);
      }
      vorbis_analysis_wrote(&vd, n);
      done += n;
    } else {
      vorbis_analysis_wrote(&vd, 0);
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) {
          put();
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

}  // namespace testing_support
