// The sound card's output in the page: chip samples come from the program
// in blocks and are played in order. Playing starts once a little is
// queued, so nothing at the start is rushed; when the queue runs dry the
// sound fades to silence and waits for that much again. Where the page's
// rate is not the chip's, samples are interpolated linearly.
class ChipOut extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const chipHz = options.processorOptions.chipHz;
    this.step = chipHz / sampleRate;      // chip samples per output sample
    this.prebuffer = Math.round(chipHz * 0.06);
    this.excess = Math.round(chipHz * 0.2);  // more queued than this: the clocks drifted apart
    this.blocks = [];
    this.offset = 0;   // into blocks[0]
    this.queued = 0;
    this.playing = false;
    this.phase = 0;
    this.previous = 0;
    this.current = 0;
    this.port.onmessage = (e) => {
      if (e.data === 'reset') {
        this.blocks = [];
        this.offset = 0;
        this.queued = 0;
        this.playing = false;
        return;
      }
      this.blocks.push(e.data);
      this.queued += e.data.length;
    };
  }

  take() {
    const block = this.blocks[0];
    const v = block[this.offset++] / 32768;
    if (this.offset === block.length) {
      this.blocks.shift();
      this.offset = 0;
    }
    --this.queued;
    return v;
  }

  skip(n) {
    while (n > 0 && this.blocks.length) {
      const left = this.blocks[0].length - this.offset;
      const k = Math.min(left, n);
      this.offset += k;
      this.queued -= k;
      n -= k;
      if (this.offset === this.blocks[0].length) {
        this.blocks.shift();
        this.offset = 0;
      }
    }
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    if (!this.playing && this.queued >= this.prebuffer) this.playing = true;
    if (this.queued > this.prebuffer + this.excess) this.skip(this.queued - this.prebuffer);
    for (let i = 0; i < out.length; ++i) {
      this.phase += this.step;
      while (this.phase >= 1) {
        this.phase -= 1;
        this.previous = this.current;
        if (this.playing && this.queued > 0) {
          this.current = this.take();
        } else {
          this.playing = false;
          this.current *= 0.995;
        }
      }
      out[i] = this.previous + (this.current - this.previous) * this.phase;
    }
    return true;
  }
}

registerProcessor('chip-out', ChipOut);
