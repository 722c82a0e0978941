// A user's webpack.config.ts: output.hashFunction takes a class shaped as
// crypto's Hash, and ours must be accepted by webpack 5's own types.
import type { Configuration } from 'webpack';
import { Xxh64Hash } from 'xxhash-napi/extra';

const config: Configuration = {
  mode: 'production',
  entry: './src/index.js',
  output: { filename: '[name].[contenthash].js', hashFunction: Xxh64Hash, hashDigest: 'hex' },
};

export default config;
