require 'json'
require 'time'

module Blog
  class Post
    attr_reader :title, :body, :tags
    attr_accessor :published_at

    def initialize(title:, body:, tags: [])
      @title = title
      @body = body
      @tags = tags
      @published_at = nil
    end

    def publish!
      raise ArgumentError, 'empty body' if body.strip.empty?
      self.published_at = Time.now
      self
    end

    def published?
      !published_at.nil?
    end

    def to_h
      { title: title, body: body, tags: tags, published_at: published_at&.iso8601 }
    end

    def to_s
      "#<Post #{title}>"
    end
  end

  class Repository
    include Enumerable

    def initialize
      @posts = []
    end

    def <<(post)
      @posts << post
      self
    end

    def each(&block)
      @posts.each(&block)
    end

    def tagged(tag)
      select { |post| post.tags.include?(tag) }
    end
  end
end

repo = Blog::Repository.new
repo << Blog::Post.new(title: 'Hello', body: 'First post', tags: %w[intro ruby])
repo.each do |post|
  puts post.publish!.to_h.to_json
end
puts repo.tagged('ruby').map(&:title).join(', ')
